#pragma once

#include <cstdint>
#include <string_view>

namespace quendral {

// A 64-bit checksum of bytes, the same on every machine, taken eight bytes
// at a time: quick enough to check a whole state file at every load. Not a
// defence against anyone, only against torn and damaged files.
class Checksum {
public:
    // Bytes may come in pieces of any size; the value is that of them all in order.
    void add(std::string_view bytes);
    std::uint64_t value() const;

    static std::uint64_t of(std::string_view bytes);

private:
    void mix(std::uint64_t word);

    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t length_ = 0;
    unsigned char tail_[8] = {};
    unsigned tailSize_ = 0;
};

}  // namespace quendral
