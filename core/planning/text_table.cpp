#include "core/planning/text_table.h"

#include <algorithm>

#include "core/planning/title_key.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

std::uint64_t pack(TextID first, TextID second) {
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

}  // namespace

TextTable::TextTable() {
    slots_.assign(64, Slot{});
    idOfCanonical("");
}

void TextTable::reserve(std::size_t count) {
    texts_.reserve(count);
    hashes_.reserve(count);
    while (slots_.size() < 2 * count) grow();
}

std::size_t TextTable::slotOf(std::string_view canonical, std::uint64_t hash) const {
    std::size_t mask = slots_.size() - 1;
    auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& found = slots_[slot];
        if (found.id == noText || (found.tag == tag && texts_[found.id] == canonical)) return slot;
    }
}

void TextTable::grow() {
    std::vector<Slot> larger(slots_.size() * 2);
    std::size_t mask = larger.size() - 1;
    for (TextID id = 0; id < texts_.size(); ++id) {
        std::size_t slot = hashes_[id] & mask;
        while (larger[slot].id != noText) slot = (slot + 1) & mask;
        larger[slot] = {id, static_cast<std::uint32_t>(hashes_[id] >> 32)};
    }
    slots_ = std::move(larger);
}

std::string_view TextTable::keep(std::string_view text) {
    if (text.size() > blockFree_) {
        // Blocks grow with the table, from small plans to large ones, up to 1 MiB.
        std::size_t grown = std::size_t{4096} << std::min<std::size_t>(blocks_.size(), 8);
        std::size_t size = std::max(grown, text.size());
        blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
        blockNext_ = blocks_.back().get();
        blockFree_ = size;
    }
    std::copy(text.begin(), text.end(), blockNext_);
    std::string_view kept(blockNext_, text.size());
    blockNext_ += text.size();
    blockFree_ -= text.size();
    return kept;
}

TextID TextTable::id(std::string_view text) {
    // Most texts are ASCII, their own canonical form.
    if (text::isASCII(text)) return idOfCanonical(text);
    return idOfCanonical(text::canonical(text));
}

TextID TextTable::idOfCanonical(std::string_view canonical) {
    std::uint64_t hash = std::hash<std::string_view>{}(canonical);
    std::size_t slot = slotOf(canonical, hash);
    if (slots_[slot].id != noText) return slots_[slot].id;
    auto id = static_cast<TextID>(texts_.size());
    texts_.push_back(keep(canonical));
    hashes_.push_back(hash);
    slots_[slot] = {id, static_cast<std::uint32_t>(hash >> 32)};
    if (2 * texts_.size() > slots_.size()) grow();
    return id;
}

TextID TextTable::find(std::string_view text) const {
    std::string canonical = text::isASCII(text) ? std::string() : text::canonical(text);
    std::string_view key = text::isASCII(text) ? text : std::string_view(canonical);
    return slots_[slotOf(key, std::hash<std::string_view>{}(key))].id;
}

bool TextTable::equals(TextID id, std::string_view text) const {
    std::string_view own = texts_[id];
    return own == text || (!text::isASCII(text) && own == text::canonical(text));
}

namespace {

// A title that holds no line break or tab and starts and ends with a visible
// ASCII character is its own title key.
bool isOwnTitleKey(std::string_view title) {
    auto visible = [](char c) { return c > ' ' && c < 0x7F; };
    return !title.empty() && visible(title.front()) && visible(title.back()) &&
           title.find_first_of("\t\n\r") == std::string_view::npos && title.find("\xE2\x80") == std::string_view::npos;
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
    if (text(first).find(separator) == std::string_view::npos) return pack(first, second);
    std::string literal(text(first));
    literal += separator;
    literal += text(second);
    return pairKey(literal, separator);
}

std::uint64_t TextTable::pairKey(std::string_view literal, char separator) {
    std::size_t split = literal.find(separator);
    if (split == std::string_view::npos) return pack(idOfCanonical(literal), noText);
    TextID head = idOfCanonical(literal.substr(0, split));
    return pack(head, idOfCanonical(literal.substr(split + 1)));
}

}  // namespace quendral
