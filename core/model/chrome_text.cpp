/*
 * Replaces tab, line feed, carriage return and the two Unicode separators with spaces: byte by
 * byte when the separators cannot occur, and through decoded scalars otherwise.
 */
#include "core/model/chrome_text.h"

#include "core/support/text_key.h"

namespace quendral::ChromeText {

std::string title(std::string_view text) {
    auto isBreak = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    // Both U+2028 and U+2029 begin with these two bytes in UTF-8.
    bool mayHaveSeparators = text.find("\xE2\x80") != std::string_view::npos;
    std::string result(text);
    if (!mayHaveSeparators) {
        for (char& c : result) {
            if (isBreak(c)) c = ' ';
        }
        return result;
    }
    std::u32string scalars = text::scalars(text);
    for (char32_t& scalar : scalars) {
        if (scalar == U'\t' || scalar == U'\n' || scalar == U'\r' || scalar == 0x2028 || scalar == 0x2029) {
            scalar = U' ';
        }
    }
    return text::utf8(scalars);
}

}  // namespace quendral::ChromeText
