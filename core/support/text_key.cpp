/*
 * Unicode text helpers on top of ICU. `forEachScalar` decodes UTF-8 with U8_NEXT and yields a
 * negative value for each ill-formed sequence; validation, repair and conversion to scalars build
 * on it. `canonical` repairs text and then NFC-normalises it. TextKey holds both spellings, and
 * CanonicalHash and CanonicalLess hash and order by the canonical form. Each of them first checks
 * `isASCII`, because ASCII text is already its own NFC form.
 */
#include "core/support/text_key.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/bytestream.h>
#include <unicode/utf8.h>

namespace quendral {
namespace text {
bool isASCII(std::string_view text) {
    // Eight bytes at a time: every ordered map of ids asks this twice per comparison.
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word;
        // memcpy reads eight bytes without depending on the alignment of `text.data()`.
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & highBits) != 0) return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns the returned normaliser, so it is used by reference and never deleted.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        throw std::runtime_error("Unicode normalisation data is unavailable");
    }
    return *normalizer;
}

void appendUTF8(std::string& out, UChar32 scalar) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    // U8_APPEND refuses surrogates and values above 0x10FFFF, so `utf8` silently drops such
    // scalars.
    U8_APPEND(buffer, length, U8_MAX_LENGTH, scalar, failed);
    if (!failed) out.append(buffer, static_cast<std::size_t>(length));
}

// Calls `visit` with each scalar, or with a negative value for each ill-formed sequence.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        // U8_NEXT advances `offset` past the sequence it decodes, so each pass makes progress even
        // on bad bytes.
        U8_NEXT(bytes, offset, length, scalar);
        visit(scalar);
    }
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    if (isASCII(text)) return true;
    bool valid = true;
    forEachScalar(text, [&](UChar32 scalar) { valid = valid && scalar >= 0; });
    return valid;
}

std::string repairedUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Each ill-formed sequence becomes one U+FFFD, so "a\xFFb" becomes "a", U+FFFD, "b".
    forEachScalar(text, [&](UChar32 scalar) { appendUTF8(out, scalar < 0 ? 0xFFFD : scalar); });
    return out;
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    forEachScalar(text, [&](UChar32 scalar) { out.push_back(static_cast<char32_t>(scalar < 0 ? 0xFFFD : scalar)); });
    return out;
}

std::string utf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t scalar : scalars) appendUTF8(out, static_cast<UChar32>(scalar));
    return out;
}

std::string canonical(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    std::string input = repairedUTF8(text);
    const icu::Normalizer2& normalizer = nfc();
    UErrorCode status = U_ZERO_ERROR;
    // Text already in NFC is returned as it is, skipping the normalising copy.
    if (normalizer.isNormalizedUTF8(input, status) && U_SUCCESS(status)) return input;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(input.size()));
    status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, input, sink, nullptr, status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation failed");
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two ASCII texts are their own canonical forms, so differing bytes mean they are not equal.
    if (isASCII(a) && isASCII(b)) return false;
    return canonical(a) == canonical(b);
}

}  // namespace text

TextKey::TextKey(std::string original)
    : original_(std::move(original)), canonical_(text::canonical(original_)) {}

std::size_t CanonicalHash::operator()(std::string_view value) const {
    // ASCII is hashed as is, which equals the hash of its canonical form. Keys equal under
    // CanonicalEqual therefore always hash alike.
    if (text::isASCII(value)) return std::hash<std::string_view>{}(value);
    return std::hash<std::string>{}(text::canonical(value));
}

bool CanonicalLess::operator()(std::string_view a, std::string_view b) const {
    // When either side is non-ASCII both are normalised, so the order agrees with canonical
    // equality.
    if (text::isASCII(a) && text::isASCII(b)) return a < b;
    return text::canonical(a) < text::canonical(b);
}

}  // namespace quendral
