#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Plain bytes in, whole messages out: this header and its source use the
// standard library only, so the host program can build them on their own.
namespace quendral {

// A frame that breaks a length limit; `length` is the payload length (when
// framing) or the declared length (when cutting).
class NativeMessageError : public std::runtime_error {
public:
    enum class Kind { messageTooLarge };
    NativeMessageError(Kind kind, std::uint64_t length);
    Kind kind;
    std::uint64_t length;

    friend bool operator==(const NativeMessageError& a, const NativeMessageError& b) {
        return a.kind == b.kind && a.length == b.length;
    }
};

// Cuts one native-messaging byte stream (4-byte length in native byte order,
// then that many bytes of JSON) into whole payloads. One framer per stream.
class NativeMessageFramer {
public:
    // The largest payload that `frame` accepts: the browser's own limit.
    static constexpr std::uint32_t maxToChrome = 1048576;
    // The largest declared length that `append` accepts.
    static constexpr std::uint32_t maxFromChrome = 67108864;
    static constexpr std::size_t headerSize = 4;
    // The most buffer capacity kept once a large message has been cut: a
    // stream does not hold the memory of its largest message for its life.
    static constexpr std::size_t keptCapacity = 1048576;

    // The header followed by the payload; throws messageTooLarge past maxToChrome.
    static std::string frame(std::string_view payload);

    // Adds the bytes just read and returns every payload completed by them, in
    // stream order. A declared length past maxFromChrome throws messageTooLarge:
    // payloads cut in the same call are dropped and the stream is to be given up.
    std::vector<std::string> append(std::string_view bytes);

    // Bytes received and not yet returned as a payload.
    std::size_t bufferedSize() const { return buffer_.size(); }
    // The memory the buffer holds.
    std::size_t bufferCapacity() const { return buffer_.capacity(); }

private:
    std::string buffer_;
};

}  // namespace quendral
