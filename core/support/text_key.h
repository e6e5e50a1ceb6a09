#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

namespace text {

// The NFC form; canonically equivalent texts have the same one. Ill-formed
// UTF-8 is repaired first (see repairedUTF8).
std::string canonical(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);

// ASCII text is its own canonical form.
bool isASCII(std::string_view text);

// Ill-formed UTF-8 sequences become U+FFFD; well-formed text comes back unchanged.
std::string repairedUTF8(std::string_view text);
bool isValidUTF8(std::string_view text);

// Unicode scalars of well-formed (or repaired) UTF-8, and back.
std::u32string scalars(std::string_view text);
std::string utf8(std::u32string_view scalars);

}  // namespace text

// A text that compares, hashes and orders by its canonical (NFC) form, and
// keeps the original spelling for what is written or sent.
class TextKey {
public:
    TextKey() = default;
    TextKey(std::string original);  // NOLINT: converting on purpose
    TextKey(const char* original) : TextKey(std::string(original)) {}

    const std::string& original() const { return original_; }
    const std::string& canonical() const { return canonical_; }

    friend bool operator==(const TextKey& a, const TextKey& b) { return a.canonical_ == b.canonical_; }
    // Plain text order of the canonical form (code-point order): "10" before "9".
    friend std::strong_ordering operator<=>(const TextKey& a, const TextKey& b) {
        return a.canonical_.compare(b.canonical_) <=> 0;
    }

private:
    std::string original_;
    std::string canonical_;
};

// For maps and sets keyed by std::string under canonical equivalence.
struct CanonicalHash {
    std::size_t operator()(std::string_view text) const;
};
struct CanonicalEqual {
    bool operator()(std::string_view a, std::string_view b) const { return text::canonicallyEqual(a, b); }
};
struct CanonicalLess {
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace quendral

template <>
struct std::hash<quendral::TextKey> {
    std::size_t operator()(const quendral::TextKey& key) const noexcept {
        return std::hash<std::string>{}(key.canonical());
    }
};
