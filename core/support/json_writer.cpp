/*
 * Turns JSON into text in two ways. `write` dumps a finished tree through nlohmann, replacing
 * ill-formed UTF-8, with optional indentation and escaped slashes. PrettyStream builds the same
 * text call by call in `text_`. It keeps one element count per open container in `counts_`, so
 * that `element` knows whether a comma, line break and indentation are due before the next key or
 * value. With a sink, each container end hands the buffer over once it holds `piece_` bytes, and
 * `finish` hands over the rest; without one, `take` returns the whole text.
 */
#include "core/support/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/support/text_key.h"

namespace quendral::json {
namespace {

template <typename Json>
std::string dump(const Json& value, bool pretty, bool escapeSlashes) {
    std::string text = value.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!escapeSlashes) return text;
    // A "/" can only stand inside a string in JSON text, so replacing every
    // one is exactly the escaped form.
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Whether a string needs more than copying between its quotes: a byte to
// escape, or one of a multi-byte character, whose form is checked first.
// Eight bytes at a time; the tests' false positives only follow a true one.
bool needsCare(std::string_view text, bool escapeSlashes) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto anyZero = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // Each term sets the high bit of a flagged byte. The first flags bytes below 0x20, the
        // second bytes of 0x80 and up, and each `anyZero(word ^ c)` flags bytes equal to c.
        std::uint64_t care = ((word - ones * 0x20) & ~word & highs) | (word & highs) | anyZero(word ^ (ones * '"')) |
                             anyZero(word ^ (ones * '\\'));
        if (escapeSlashes) care |= anyZero(word ^ (ones * '/'));
        if (care != 0) return true;
    }
    // The last one to seven bytes are tested singly, under the same conditions as the word loop.
    for (; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\' || (byte == '/' && escapeSlashes)) return true;
    }
    return false;
}

}  // namespace

std::string write(const Ordered& value, WriteOptions options) {
    if (options.sortedKeys) {
        // Converting to nlohmann::json, whose objects keep their keys in a std::map, is what sorts
        // the keys.
        return dump(nlohmann::json(value), options.pretty, options.escapeSlashes);
    }
    return dump(value, options.pretty, options.escapeSlashes);
}

std::string write(const nlohmann::json& value, WriteOptions options) {
    return dump(value, options.pretty, options.escapeSlashes);
}

// Runs before every key and value. A value right after its key gets no separator, and a top-level
// value (no open container) gets none either. Otherwise the count decides: in pretty mode the
// second member of a top-level object is preceded by ",\n" plus two spaces.
void PrettyStream::element() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (counts_.empty()) return;
    if (compact_) {
        // The post-increment tests the count before this element, so only the first element goes
        // without a comma.
        if (counts_.back()++ > 0) text_ += ',';
        return;
    }
    text_ += counts_.back()++ == 0 ? "\n" : ",\n";
    text_.append(2 * counts_.size(), ' ');
}

// An empty container closes on its own line as `{}` or `[]`. A non-empty one breaks the line and
// indents to the parent's depth, giving "{\n  \"a\": 1\n}".
void PrettyStream::close(char closer) {
    std::size_t count = counts_.back();
    counts_.pop_back();
    if (count > 0 && !compact_) {
        text_ += '\n';
        text_.append(2 * counts_.size(), ' ');
    }
    text_ += closer;
}

void PrettyStream::beginObject() {
    element();
    text_ += '{';
    counts_.push_back(0);
}

PrettyStream PrettyStream::compact(bool escapeSlashes, Sink sink, std::size_t piece) {
    PrettyStream stream(escapeSlashes, std::move(sink), piece);
    stream.compact_ = true;
    return stream;
}

void PrettyStream::null() {
    element();
    text_ += "null";
}

// Only container ends spill, so a piece may exceed `piece_` by the last element written; below
// `piece_` the text waits in the buffer.
void PrettyStream::spill() {
    if (!sink_ || text_.size() < piece_) return;
    sink_(text_);
    text_.clear();
}

void PrettyStream::finish() {
    if (sink_ && !text_.empty()) sink_(text_);
    text_.clear();
}

void PrettyStream::endObject() {
    close('}');
    spill();
}

void PrettyStream::beginArray() {
    element();
    text_ += '[';
    counts_.push_back(0);
}

void PrettyStream::endArray() {
    close(']');
    spill();
}

void PrettyStream::key(std::string_view name) {
    element();
    quoted(name);
    text_ += compact_ ? ":" : ": ";
    afterKey_ = true;
}

void PrettyStream::string(std::string_view text) {
    element();
    quoted(text);
}

void PrettyStream::integer(std::int64_t number) {
    element();
    char digits[24];
    // 24 bytes hold the longest int64, "-9223372036854775808", which is 20 characters.
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text_.append(digits, end);
}

void PrettyStream::number(double number) {
    element();
    // The tree writer's own form of a double (".0" on whole numbers, null
    // for what JSON cannot hold), from the very function it calls.
    if (!std::isfinite(number)) {
        text_ += "null";
        return;
    }
    char digits[64];
    text_.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits, number));
}

void PrettyStream::boolean(bool value) {
    element();
    text_ += value ? "true" : "false";
}

void PrettyStream::quoted(std::string_view text) {
    // Most strings need no escaping and are copied between quotes in one piece.
    if (!needsCare(text, escapeSlashes_)) {
        text_ += '"';
        text_ += text;
        text_ += '"';
        return;
    }
    // `dump` of the string replaces ill-formed bytes the same way `write` does, keeping both
    // writers' output identical.
    if (!text::isValidUTF8(text)) {
        // Replaced exactly as the tree writer replaces it.
        text_ += dump(nlohmann::json(std::string(text)), false, escapeSlashes_);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    text_ += '"';
    std::size_t plain = 0;  // start of the run of bytes copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and up are copied unchanged: the UTF-8 is known to be well-formed, and the
        // tree writer keeps non-ASCII raw too.
        bool escaped = byte < 0x20 || byte == '"' || byte == '\\' || (byte == '/' && escapeSlashes_);
        if (!escaped) continue;
        text_.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (byte) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '/': text_ += "\\/"; break;
            case '\b': text_ += "\\b"; break;
            case '\f': text_ += "\\f"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            default:
                text_ += "\\u00";
                text_ += hex[byte >> 4];
                text_ += hex[byte & 0x0F];
        }
    }
    text_.append(text.data() + plain, text.size() - plain);
    text_ += '"';
}

}  // namespace quendral::json
