/*
 * Builds the form in which the planner compares titles. The title is passed through
 * ChromeText::title, then the tab and Unicode space separators are trimmed from both ends by
 * walking UTF-8 scalars inward, keeping the middle and letter case untouched.
 */
#include "core/planning/title_key.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/model/chrome_text.h"

namespace quendral {
namespace {

bool isHorizontalSpace(UChar32 scalar) {
    return scalar == U'\t' || u_charType(scalar) == U_SPACE_SEPARATOR;
}

}  // namespace

std::string titleKey(std::string_view title) {
    std::string text = ChromeText::title(title);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar = 0;
        U8_NEXT(bytes, next, length, scalar);
        if (!isHorizontalSpace(scalar)) break;
        start = next;
    }
    int32_t end = length;
    // The backward walk stops at start, so a title made only of spaces gives an empty key rather
    // than reaching past the front trim.
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar = 0;
        U8_PREV(bytes, start, previous, scalar);
        if (!isHorizontalSpace(scalar)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace quendral
