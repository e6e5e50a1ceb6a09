#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/planning/text_blocks.h"
#include "core/planning/text_table.h"

namespace quendral {

// Every reference item of both synced pairs, by id, with the texts the
// planner compares and sends for it. Items are pointers into the reference
// tree, which outlives the plan. "Safari" in the planner's names means the
// reference, whichever browser it is.
class DesiredIndex {
public:
    using Index = std::uint32_t;
    static constexpr Index none = std::numeric_limits<Index>::max();
    using CanonicalURL = std::function<std::optional<std::string>(const std::string&)>;

    // One per reference item, its pointers first so that no padding falls
    // between its fields.
    struct Item {
        const BookmarkNode* node = nullptr;
        // What a create or an update sends: the title made one line, and the
        // browser's canonical form of the URL when it has one. Kept apart
        // (by the index) only where they differ from the item's own texts.
        const std::string* changedSentTitle = nullptr;
        const std::string* changedSentURL = nullptr;
        TextID sentTitleID = TextTable::empty;
        TextID sentTitleKey = TextTable::empty;
        TextID sentURLID = noText;
        Index parent = none;  // none for the items of a pair's top level
        int depth = 0;        // steps up to a top-level item
        std::uint32_t firstChild = 0;
        std::uint32_t childCount = 0;
        TextID title = TextTable::empty;
        TextID titleKey = TextTable::empty;
        TextID url = noText;  // noText: a folder
        TextID canonicalURL = noText;  // noText when the browser has none
        // The URL forms to look for, the canonical one first when it differs.
        std::array<TextID, 2> variants{noText, noText};
        std::uint8_t variantCount = 0;

        bool isFolder() const { return url == noText; }
        std::string sentTitle() const { return changedSentTitle ? *changedSentTitle : node->title; }
        std::optional<std::string> sentURL() const {
            return changedSentURL ? std::optional<std::string>(*changedSentURL) : node->url;
        }
        std::span<const TextID> urlVariants() const { return {variants.data(), variantCount}; }
    };

    DesiredIndex(TextTable& texts, CanonicalURL canonicalURL);
    // Items point into the index's own storage.
    DesiredIndex(const DesiredIndex&) = delete;
    DesiredIndex& operator=(const DesiredIndex&) = delete;
    void reserve(std::size_t count);

    // Enters the items in pre-order as one pair's top level. An empty id
    // throws missingSafariIdentifier, an id seen before (in either pair)
    // duplicateSafariIdentifier; the first offending item decides.
    // Their texts are entered by describeAll.
    std::vector<Index> add(const std::vector<const BookmarkNode*>& topLevel);
    // Texts an item likely shares with a browser node (its linked one): when
    // they are the same bytes, the item takes them without a search of the table.
    struct Hint {
        TextID title = noText;
        TextID url = noText;
    };
    // Enters the texts of the items added since the last call; until then
    // an item has only its place in the tree and its id.
    void describeAll(const std::function<Hint(Index)>& hint);

    Index find(std::string_view id) const;
    // Every item, in the plain text order of the canonical forms of their ids.
    const std::vector<Index>& inIDOrder() const { return inIDOrder_; }
    // The prefix (textPrefix) of each id in that order, side by side, so that
    // a walk along the ids reads an id only where its prefix matches.
    const std::vector<std::uint64_t>& idPrefixesInOrder() const { return idPrefixes_; }
    // The canonical form of an item's id.
    std::string_view idText(Index index) const { return idTexts_[index]; }
    // Asks for an item's id ahead of reading it: where it stands, or, once
    // that has come, its bytes.
    void prefetchID(Index index, bool bytes) const {
        if (bytes) {
            __builtin_prefetch(idTexts_[index].data());
        } else {
            __builtin_prefetch(&idTexts_[index]);
        }
    }
    const Item& item(Index index) const { return items_[index]; }
    std::span<const Index> children(Index index) const {
        return {childIndices_.data() + items_[index].firstChild, items_[index].childCount};
    }
    std::size_t size() const { return items_.size(); }

private:
    // `ids`: the item's title and URL, already in the table.
    void describe(Item& item, Hint ids);
    // Orders the ids anew and throws for the first of the items from `first`
    // on whose id is empty or seen before.
    void checkIDs(Index first);
    // A copy of an id, next to the ids kept before it.
    std::string_view keepID(std::string_view id);

    TextTable& texts_;
    CanonicalURL canonicalURL_;
    std::vector<Item> items_;
    std::vector<Index> childIndices_;  // each item's children, side by side
    // Ids are kept out of the text table: they are only ever looked up all
    // together, in their order. They are copied side by side, in the items'
    // order, so that the link check's walk in id order reads a few dozen
    // megabytes of them at a million items, not the whole reference tree.
    std::vector<std::string_view> idTexts_;  // by item: the canonical form of its id, in idBlocks_
    TextBlocks idBlocks_;
    std::deque<std::string> changedTexts_;   // the sent texts that differ from an item's own
    std::vector<Index> inIDOrder_;
    std::vector<std::uint64_t> idPrefixes_;
    Index described_ = 0;  // items below this have their texts
};

}  // namespace quendral
