/*
 * Checks writeAll against a pipe whose two ends are owned by the FileDescriptor members of Pipe.
 * One test drains a megabyte on a second thread while the main thread writes it. The other writes
 * with the read end closed and SIGPIPE ignored.
 */
#include "core/support/file_descriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>

namespace quendral {
namespace {

struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
    FileDescriptor read;
    FileDescriptor write;
};

TEST(WriteAll, WritesEveryByteOfMoreThanAPipeHolds) {
    Pipe pipe;
    std::string bytes(1 << 20, 'x');
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>('a' + (i / 4096) % 26);
    std::string received;
    std::thread reader([&] {
        char buffer[8192];
        for (ssize_t count; (count = ::read(pipe.read.get(), buffer, sizeof buffer)) > 0;) received.append(buffer, count);
    });
    EXPECT_TRUE(writeAll(pipe.write.get(), bytes));
    // Closing the write end makes the reader's read return 0, which ends its loop; without it join
    // would block forever.
    pipe.write.reset();
    reader.join();
    EXPECT_EQ(received, bytes);
}

TEST(WriteAll, AFailedWriteSaysWhy) {
    Pipe pipe;
    pipe.read.reset();
    // Ignoring SIGPIPE turns the write into an EPIPE failure instead of a signal that ends the
    // process.
    auto previous = ::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeAll(pipe.write.get(), "lost"));
    EXPECT_EQ(errno, EPIPE);
    ::signal(SIGPIPE, previous);
    EXPECT_TRUE(writeAll(pipe.write.get(), ""));
}

}  // namespace
}  // namespace quendral
