#include "core/support/checksum.h"

#include <algorithm>
#include <cstring>

namespace quendral {
namespace {

constexpr std::uint64_t multiplier = 0xFF51AFD7ED558CCDull;

std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// Little-endian, whatever the machine's order.
std::uint64_t wordAt(const unsigned char* bytes) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
    return word;
}

}  // namespace

void Checksum::mix(std::uint64_t word) {
    state_ = rotateLeft(state_ ^ (word * 0x87C37B91114253D5ull), 31) * multiplier;
}

void Checksum::add(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    length_ += size;
    if (tailSize_ > 0) {
        std::size_t taken = std::min<std::size_t>(8 - tailSize_, size);
        std::memcpy(tail_ + tailSize_, data, taken);
        tailSize_ += static_cast<unsigned>(taken);
        data += taken;
        size -= taken;
        if (tailSize_ < 8) return;
        mix(wordAt(tail_));
        tailSize_ = 0;
    }
    for (; size >= 8; data += 8, size -= 8) mix(wordAt(data));
    std::memcpy(tail_, data, size);
    tailSize_ = static_cast<unsigned>(size);
}

std::uint64_t Checksum::value() const {
    unsigned char last[8] = {};
    std::memcpy(last, tail_, tailSize_);
    std::uint64_t hash = rotateLeft(state_ ^ (wordAt(last) * 0x87C37B91114253D5ull), 31) * multiplier;
    hash ^= length_;
    // The usual final mix, so that every bit of the input reaches every bit.
    hash ^= hash >> 33;
    hash *= multiplier;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return hash;
}

std::uint64_t Checksum::of(std::string_view bytes) {
    Checksum checksum;
    checksum.add(bytes);
    return checksum.value();
}

}  // namespace quendral
