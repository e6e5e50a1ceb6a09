#include "core/bridge/native_message_framer.h"

#include <cstring>

#include "core/support/read_ahead.h"

namespace quendral {

NativeMessageError::NativeMessageError(Kind kind, std::uint64_t length)
    : std::runtime_error("native message of " + std::to_string(length) +
                         " bytes is larger than allowed"),
      kind(kind),
      length(length) {}

std::string NativeMessageFramer::frame(std::string_view payload) {
    if (payload.size() > maxToChrome) {
        throw NativeMessageError(NativeMessageError::Kind::messageTooLarge, payload.size());
    }
    // Native byte order, as the browser writes and reads it.
    auto length = static_cast<std::uint32_t>(payload.size());
    std::string framed(headerSize + payload.size(), '\0');
    std::memcpy(framed.data(), &length, headerSize);
    std::memcpy(framed.data() + headerSize, payload.data(), payload.size());
    return framed;
}

std::vector<std::string> NativeMessageFramer::append(std::string_view bytes) {
    buffer_.append(bytes);
    std::vector<std::string> payloads;
    // Cut from a read offset and drop the consumed bytes once, so that many
    // small frames arriving together cost linear time.
    std::size_t offset = 0;
    while (buffer_.size() - offset >= headerSize) {
        std::uint32_t length = 0;
        std::memcpy(&length, buffer_.data() + offset, headerSize);
        if (length > maxFromChrome) {
            buffer_.erase(0, offset);
            throw NativeMessageError(NativeMessageError::Kind::messageTooLarge, length);
        }
        if (buffer_.size() - offset - headerSize < length) break;
        std::string& payload = payloads.emplace_back();
        payload.reserve(length + readAheadRoom);
        payload.append(buffer_, offset + headerSize, length);
        offset += headerSize + length;
    }
    buffer_.erase(0, offset);
    // What is left (the start of the next frame, if any) moves into a buffer
    // of its own size; a swap, since assigning a short string keeps the old buffer.
    if (offset > 0 && buffer_.capacity() > keptCapacity && buffer_.size() < keptCapacity) {
        std::string(buffer_).swap(buffer_);
    }
    return payloads;
}

}  // namespace quendral
