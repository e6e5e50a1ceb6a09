/*
 * Carries native-messaging frames over two descriptors. Each write prefixes the payload with its
 * length. Reads poll against a deadline computed once per call and feed the bytes to a
 * NativeMessageFramer, whose complete payloads wait in ready_ until readFrame takes them. ended_
 * is set when a read returns zero or fails, and from then on the read loops stop reading.
 */
#include "tests/support/extension/frame_channel.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace quendral::testing {

FrameChannel::FrameChannel(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {
    ::signal(SIGPIPE, SIG_IGN);
}

std::string FrameChannel::frame(std::string_view payload) {
    // The length is copied in this machine's byte order, as native messaging expects.
    auto length = static_cast<std::uint32_t>(payload.size());
    std::string framed(NativeMessageFramer::headerSize, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    framed.append(payload);
    return framed;
}

// Retries after EINTR and continues after short writes. A write of zero bytes or an error,
// including one on the -1 left by stopWriting, gives false.
bool FrameChannel::writeBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(writeFd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool FrameChannel::writeFrame(std::string_view payload, bool bytewise) {
    std::string framed = frame(payload);
    if (!bytewise) return writeBytes(framed);
    for (char byte : framed) {
        if (!writeBytes({&byte, 1})) return false;
    }
    return true;
}

bool FrameChannel::writeFrames(const std::vector<std::string>& payloads) {
    std::string joined;
    for (const std::string& payload : payloads) joined += frame(payload);
    return writeBytes(joined);
}

// Payloads queued before the stream ended are still handed out one per call; only an empty queue
// gives nothing.
std::optional<std::string> FrameChannel::readFrame(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ready_.empty() && !ended_) {
        if (!readSome(deadline)) break;
    }
    if (ready_.empty()) return std::nullopt;
    std::string payload = std::move(ready_.front());
    ready_.pop_front();
    return payload;
}

bool FrameChannel::waitForEnd(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        if (!readSome(deadline)) return ended_;
    }
    return true;
}

// EINTR returns true so the caller loops again and recomputes the time left. A read of zero or an
// error sets ended_ and also returns true, so the callers leave through their ended_ check. False
// comes only when the deadline has passed or poll fails or times out.
bool FrameChannel::readSome(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd polled{readFd_, POLLIN, 0};
    int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[65536];
    ssize_t count = ::read(readFd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return true;
    if (count <= 0) {
        ended_ = true;
        return true;
    }
    for (std::string& payload : framer_.append({buffer, static_cast<std::size_t>(count)})) {
        ready_.push_back(std::move(payload));
    }
    return true;
}

}  // namespace quendral::testing
