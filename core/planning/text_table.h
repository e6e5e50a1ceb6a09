#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/planning/text_blocks.h"

namespace quendral {

using TextID = std::uint32_t;
inline constexpr TextID noText = std::numeric_limits<TextID>::max();

// The texts of one plan, each kept once in canonical (NFC) form, so that
// canonically equivalent texts share one id and compare as integers. The
// texts live in large blocks that never move, found through one open table:
// a tree of a hundred thousand items costs no allocation per text.
class TextTable {
public:
    TextTable();
    // Room for this many texts, so that large trees are entered without rehashing.
    void reserve(std::size_t count);

    TextID id(std::string_view text);
    // noText for an absent text.
    TextID idOrNone(const std::optional<std::string>& text) { return text ? id(*text) : noText; }
    // The id of a text already in canonical form.
    TextID idOfCanonical(std::string_view canonical);
    // The ids of many texts, as id() gives them one by one and in that order
    // (a text entered for one is found by a later one). A view of no bytes
    // at all (std::string_view()) stands for an absent text: noText.
    // The table is read some texts ahead, so that the lookups of a large tree
    // wait for memory side by side rather than one after another.
    void ids(std::span<const std::string_view> texts, std::span<TextID> into);
    // noText when the text was never entered.
    TextID find(std::string_view text) const;
    std::string_view text(TextID id) const { return stored(starts_[id]); }
    // Asks for what text(id) will read: where the text stands, or, once that
    // has come, its bytes. Nothing for noText.
    void prefetch(TextID id, bool bytes) const {
        if (id >= starts_.size()) return;
        if (bytes) {
            __builtin_prefetch(starts_[id] - sizeof(std::uint32_t));
        } else {
            __builtin_prefetch(&starts_[id]);
        }
    }
    std::size_t size() const { return starts_.size(); }
    static constexpr TextID empty = 0;

    TextID titleKey(TextID title);
    // Asks for where titleKey(title) finds a key made before.
    void prefetchTitleKey(TextID title) const {
        if (title < titleKeys_.size()) __builtin_prefetch(&titleKeys_[title]);
    }

    // Whether the text holds any of these bytes. Where all lie below a tab,
    // as separators and marks do, nearly every text is answered from its
    // flag without reading it.
    bool holdsAnyOf(TextID id, std::string_view bytes) const;

    // Whether a text of the table and a text from outside are canonically
    // equal; an absent text equals only noText.
    bool equals(TextID id, std::string_view text) const;
    template <typename Text>  // std::string, CompactText
    bool equalsOrAbsent(TextID id, const std::optional<Text>& text) const {
        return text ? id != noText && equals(id, std::string_view(*text)) : id == noText;
    }

    // Stands for the key `first + separator + second` made by plain
    // concatenation: two such keys are equal exactly when their texts are,
    // also when a part holds the separator itself.
    std::uint64_t pairKey(TextID first, char separator, TextID second);
    // The same for a text already made: split at its first separator.
    std::uint64_t pairKey(std::string_view literal, char separator);

private:
    std::size_t slotOf(std::string_view canonical, std::uint64_t hash) const;
    TextID idOfCanonical(std::string_view canonical, std::uint64_t hash);
    void grow(std::size_t size);  // a power of two
    const char* keep(std::string_view text);
    // A kept text: its length stands in the four bytes before it, or, for a
    // text of 4 GiB or more, in the eight bytes before a mark there.
    static constexpr std::uint32_t largeMark = std::numeric_limits<std::uint32_t>::max();
    static std::string_view stored(const char* start) {
        std::uint32_t length = 0;
        std::memcpy(&length, start - sizeof length, sizeof length);
        if (length != largeMark) return {start, length};
        std::uint64_t large = 0;
        std::memcpy(&large, start - sizeof length - sizeof large, sizeof large);
        return {start, static_cast<std::size_t>(large)};
    }

    TextBlocks blocks_;
    std::vector<const char*> starts_;  // by id
    // A slot names a text, keeps part of its hash and where the text is, so
    // that a lookup reads no more than the slot and, when that part of the
    // hash matches, the text itself.
    struct Slot {
        TextID id = noText;
        std::uint32_t tag = 0;
        const char* start = nullptr;
    };
    std::vector<Slot> slots_;          // open addressing, a power of two long
    std::vector<TextID> titleKeys_;    // by title id, filled on demand
    // By id: the text holds a control byte below a tab, as the separators of
    // pair keys are; a pair key of a text without one is made without
    // reading the text.
    std::vector<bool> holdsSeparator_;
};

}  // namespace quendral
