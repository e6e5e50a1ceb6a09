#include "core/planning/text_table.h"

#include "core/planning/title_key.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

std::uint64_t pack(TextID first, TextID second) {
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

}  // namespace

TextTable::TextTable() { idOfCanonical(""); }

void TextTable::reserve(std::size_t count) {
    ids_.reserve(count);
    texts_.reserve(count);
}

TextID TextTable::id(std::string_view text) {
    // Most texts are ASCII, their own canonical form: look them up uncopied.
    if (text::isASCII(text)) {
        if (auto found = ids_.find(text); found != ids_.end()) return found->second;
        return idOfCanonical(std::string(text));
    }
    return idOfCanonical(text::canonical(text));
}

TextID TextTable::idOfCanonical(std::string canonical) {
    auto [entry, inserted] = ids_.try_emplace(std::move(canonical), static_cast<TextID>(texts_.size()));
    if (inserted) texts_.push_back(&entry->first);
    return entry->second;
}

bool TextTable::equals(TextID id, std::string_view text) const {
    const std::string& own = *texts_[id];
    return own == text || (!text::isASCII(text) && own == text::canonical(text));
}

namespace {

// A title that holds no line break or tab and starts and ends with a visible
// ASCII character is its own title key.
bool isOwnTitleKey(const std::string& title) {
    auto visible = [](char c) { return c > ' ' && c < 0x7F; };
    return !title.empty() && visible(title.front()) && visible(title.back()) &&
           title.find_first_of("\t\n\r") == std::string::npos && title.find("\xE2\x80") == std::string::npos;
}

}  // namespace

TextID TextTable::titleKey(TextID title) {
    if (title >= titleKeys_.size()) titleKeys_.resize(texts_.size(), noText);
    if (titleKeys_[title] == noText) {
        TextID key = isOwnTitleKey(text(title)) ? title : id(quendral::titleKey(text(title)));
        if (title >= titleKeys_.size()) titleKeys_.resize(texts_.size(), noText);
        titleKeys_[title] = key;
    }
    return titleKeys_[title];
}

std::uint64_t TextTable::pairKey(TextID first, char separator, TextID second) {
    if (text(first).find(separator) == std::string::npos) return pack(first, second);
    std::string literal = text(first);
    literal += separator;
    literal += text(second);
    return pairKey(literal, separator);
}

std::uint64_t TextTable::pairKey(std::string_view literal, char separator) {
    std::size_t split = literal.find(separator);
    if (split == std::string_view::npos) return pack(idOfCanonical(std::string(literal)), noText);
    return pack(idOfCanonical(std::string(literal.substr(0, split))),
                idOfCanonical(std::string(literal.substr(split + 1))));
}

}  // namespace quendral
