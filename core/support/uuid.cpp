/*
 * Builds a version 4 UUID from 128 bits of std::random_device. It forces the version and variant
 * bits, then writes the bytes as upper-case hex in 8-4-4-4-12 groups.
 */
#include "core/support/uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace quendral {

std::string makeUUID() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = device();
        // Each 32-bit word fills four bytes, lowest byte first.
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // The version nibble is set to 4, and byte 8's top two bits to binary 10, the standard
    // variant.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The dashes before bytes 4, 6, 8 and 10 give 32 digits plus 4 dashes, 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace quendral
