/*
 * Substitutes parts for "%@" and "%lld" placeholders left to right; with parts {"a%@","3"}, "%@
 * has %lld" becomes "a%@ has 3".
 */
#include "core/support/placeholders.h"

namespace quendral::Placeholders {

std::string filled(std::string wording, const std::vector<std::string>& parts) {
    static constexpr std::string_view textPlaceholder = "%@";
    static constexpr std::string_view countPlaceholder = "%lld";
    std::size_t from = 0;
    for (const std::string& part : parts) {
        std::size_t text = wording.find(textPlaceholder, from);
        std::size_t count = wording.find(countPlaceholder, from);
        bool isCount = count != std::string::npos && (text == std::string::npos || count < text);
        std::size_t at = isCount ? count : text;
        if (at == std::string::npos) break;
        wording.replace(at, isCount ? countPlaceholder.size() : textPlaceholder.size(), part);
        // The next search starts past the inserted part, so a "%@" inside a part is never
        // replaced.
        from = at + part.size();
    }
    return wording;
}

}  // namespace quendral::Placeholders
