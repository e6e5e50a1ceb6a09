#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/native_message_framer.h"

namespace quendral::testing {

// Native-messaging frames over a pair of descriptors it does not own: what a
// browser writes to its host and reads back, or a test's own socket client.
class FrameChannel {
public:
    // Ignores SIGPIPE in the whole process: a peer that went away then
    // fails the write instead of ending the test.
    FrameChannel(int readFd, int writeFd);

    // A frame of any length (the 1 MiB limit binds only the application).
    static std::string frame(std::string_view payload);

    // One loop of writes; false when the other end is gone.
    bool writeBytes(std::string_view bytes);
    // The frame in one write, or one write per byte.
    bool writeFrame(std::string_view payload, bool bytewise = false);
    // Several frames together in one write.
    bool writeFrames(const std::vector<std::string>& payloads);

    // The next complete payload; nothing when the stream ended or nothing
    // complete came within the time-out.
    std::optional<std::string> readFrame(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Reads (and drops) until the stream ends; false when it did not end in time.
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool ended() const { return ended_; }
    // Writing stops: the descriptor was closed by its owner.
    void stopWriting() { writeFd_ = -1; }

private:
    // One read, waiting at most until the deadline; false when nothing came.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    int readFd_;
    int writeFd_;
    NativeMessageFramer framer_;
    std::deque<std::string> ready_;
    bool ended_ = false;
};

}  // namespace quendral::testing
