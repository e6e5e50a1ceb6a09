/*
 * Builds the planner's flat index of reference items and keeps it in step with the text table. add
 * walks each pair's top level in pre-order and gives every item its parent, depth and a block of
 * child slots. It copies each id's canonical form into side-by-side storage and rejects empty or
 * repeated ids. describeAll then fills in titles, URLs and their sent forms in batches, reusing a
 * hinted text id whenever its bytes match. find looks up an id by binary search over the id order
 * that checkIDs rebuilds after each add.
 */
#include "core/planning/desired_index.h"

#include <algorithm>

#include "core/model/chrome_text.h"
#include "core/planning/sync_planning_error.h"
#include "core/planning/text_order.h"
#include "core/support/text_key.h"

namespace quendral {

DesiredIndex::DesiredIndex(TextTable& texts, CanonicalURL canonicalURL)
    : texts_(texts), canonicalURL_(std::move(canonicalURL)) {}

void DesiredIndex::reserve(std::size_t count) {
    items_.reserve(count);
    idTexts_.reserve(count);
    childIndices_.reserve(count);
}

std::vector<DesiredIndex::Index> DesiredIndex::add(const std::vector<const BookmarkNode*>& topLevel) {
    // Each pending entry fills one slot of its parent's block of children.
    struct Pending {
        const BookmarkNode* node;
        Index parent;
        int depth;
        std::size_t slot;
    };
    // The top level's slots are taken first so they lie together and can be returned as one run at
    // the end.
    auto firstSlot = static_cast<std::ptrdiff_t>(childIndices_.size());
    auto first = static_cast<Index>(items_.size());
    childIndices_.resize(childIndices_.size() + topLevel.size(), none);
    std::vector<Pending> pending;
    // Pushed in reverse so the stack pops them in their own order. For a top level A, B where A
    // holds C, the items become A, C, B (after any items already present).
    for (std::size_t i = topLevel.size(); i-- > 0;) {
        pending.push_back({topLevel[i], none, 0, static_cast<std::size_t>(firstSlot) + i});
    }
    while (!pending.empty()) {
        Pending current = pending.back();
        pending.pop_back();
        const BookmarkNode& node = *current.node;
        auto index = static_cast<Index>(items_.size());
        childIndices_[current.slot] = index;
        Item& item = items_.emplace_back();
        item.node = &node;
        item.parent = current.parent;
        item.depth = current.depth;
        // The children's slots start at the current end of childIndices_ and are appended just
        // below, before any child is visited. Each child later writes its own index into its slot.
        item.firstChild = static_cast<std::uint32_t>(childIndices_.size());
        item.childCount = static_cast<std::uint32_t>(node.children.size());
        // ASCII ids are stored as they are, others in canonical form, so that find matches any
        // equivalent spelling.
        idTexts_.push_back(text::isASCII(node.id) ? keepID(node.id) : keepID(text::canonical(node.id)));
        childIndices_.resize(childIndices_.size() + node.children.size(), none);
        for (std::size_t i = node.children.size(); i-- > 0;) {
            pending.push_back({&node.children[i], index, current.depth + 1, item.firstChild + i});
        }
    }
    checkIDs(first);
    return {childIndices_.begin() + firstSlot, childIndices_.begin() + firstSlot + static_cast<std::ptrdiff_t>(topLevel.size())};
}

void DesiredIndex::describeAll(const std::function<Hint(Index)>& hint) {
    // A batch of items at a time: the titles and URLs that are not the bytes
    // of their hints are looked up together, then each item described.
    constexpr std::size_t batch = 1024;
    std::vector<Hint> hints;
    hints.reserve(batch);
    std::vector<Hint> known;
    known.reserve(batch);  // never moves: `into` points into it
    std::vector<std::string_view> lookups;
    std::vector<TextID*> into;
    std::vector<TextID> found;
    while (described_ < items_.size()) {
        // Batches are cut at 1024 items. With 2500 undescribed items the passes cover 0–1024,
        // 1024–2048 and 2048–2500.
        auto end = static_cast<Index>(std::min<std::size_t>(items_.size(), described_ + batch));
        hints.clear();
        known.clear();
        lookups.clear();
        into.clear();
        // The hints' texts are read out of the table's order: where each
        // one's bytes stand is asked for first, then the bytes, a batch
        // apart, so that they come from memory side by side.
        for (Index index = described_; index < end; ++index) {
            Hint given = hint(index);
            hints.push_back(given);
            texts_.prefetch(given.title, false);
            texts_.prefetch(given.url, false);
        }
        for (const Hint& given : hints) {
            texts_.prefetch(given.title, true);
            texts_.prefetch(given.url, true);
            texts_.prefetchTitleKey(given.title);
        }
        for (Index index = described_; index < end; ++index) {
            const BookmarkNode& node = *items_[index].node;
            Hint given = hints[index - described_];
            Hint& ids = known.emplace_back();
            // Bytes equal to a text of the table are that text's canonical form.
            auto resolve = [&](const std::string& text, TextID candidate, TextID& id) {
                // A hint is used only when the table's bytes for it equal the item's text.
                // Otherwise the text is queued, and its id is written back through `into` after
                // one batched lookup.
                if (candidate != noText && texts_.text(candidate) == text) {
                    id = candidate;
                } else {
                    lookups.push_back(text);
                    into.push_back(&id);
                }
            };
            resolve(node.title, given.title, ids.title);
            // A folder has no URL, so its url stays noText in `known` and the item reads as a
            // folder.
            if (node.url) resolve(*node.url, given.url, ids.url);
        }
        found.resize(lookups.size());
        texts_.ids(lookups, found);
        for (std::size_t k = 0; k < found.size(); ++k) *into[k] = found[k];
        for (Index index = described_; index < end; ++index) describe(items_[index], known[index - described_]);
        described_ = end;
    }
}

void DesiredIndex::describe(Item& item, Hint ids) {
    const BookmarkNode& node = *item.node;
    item.title = ids.title;
    item.titleKey = texts_.titleKey(item.title);
    // Most titles hold nothing the browser would change.
    bool plain = node.title.find_first_of("\t\n\r") == std::string::npos &&
                 node.title.find("\xE2\x80") == std::string::npos;
    if (!plain) {
        std::string sentTitle = ChromeText::title(node.title);
        if (sentTitle != node.title) item.changedSentTitle = &changedTexts_.emplace_back(std::move(sentTitle));
    }
    // With no changed form, the sent title is the item's own title id.
    item.sentTitleID = item.changedSentTitle ? texts_.id(*item.changedSentTitle) : item.title;
    item.sentTitleKey = texts_.titleKey(item.sentTitleID);
    if (!node.url) return;
    item.url = ids.url;
    // Without a canonicalURL function, or when it yields nothing, canonicalURL stays noText and
    // the item's own URL is sent. When the canonical form equals the URL, the URL's id is reused
    // rather than looked up again.
    std::optional<std::string> canonical = canonicalURL_ ? canonicalURL_(*node.url) : std::nullopt;
    item.canonicalURL = !canonical ? noText : *canonical == *node.url ? item.url : texts_.id(*canonical);
    if (canonical && *canonical != *node.url) item.changedSentURL = &changedTexts_.emplace_back(*canonical);
    item.sentURLID = canonical ? item.canonicalURL : item.url;
    // The canonical form comes first so matching tries the browser's spelling before the item's
    // own. Equal forms give a single variant.
    if (canonical && item.canonicalURL != item.url) {
        item.variants = {item.canonicalURL, item.url};
        item.variantCount = 2;
    } else {
        item.variants = {item.url, noText};
        item.variantCount = 1;
    }
}

// The returned view points into idBlocks_, not at the node's string.
std::string_view DesiredIndex::keepID(std::string_view id) {
    char* kept = idBlocks_.take(id.size());
    std::copy(id.begin(), id.end(), kept);
    return {kept, id.size()};
}

void DesiredIndex::checkIDs(Index first) {
    // All items are ordered again, not only the new ones, so an id repeated across both pairs is
    // caught. idPrefixes_ is filled in the same order.
    inIDOrder_ = orderedByText(items_.size(), [&](Index index) { return idTexts_[index]; }, &idPrefixes_);
    // In pre-order, the first empty id, or the first id an earlier item already has.
    Index offending = none;
    // Only the newly added items are checked for an empty id; earlier ones passed this check when
    // they were added.
    for (Index index = first; index < items_.size() && offending == none; ++index) {
        if (items_[index].node->id.empty()) offending = index;
    }
    for (std::size_t k = 1; k < inIDOrder_.size(); ++k) {
        // Equal ids stand together, the earliest item first. Their prefixes
        // tell most neighbours apart without reading the ids themselves.
        if (idPrefixes_[k] == idPrefixes_[k - 1] && idTexts_[inIDOrder_[k]] == idTexts_[inIDOrder_[k - 1]]) {
            offending = std::min(offending, inIDOrder_[k]);
        }
    }
    if (offending == none) return;
    const BookmarkNode& node = *items_[offending].node;
    // The chosen item's own id decides the error: empty gives missingSafariIdentifier, anything
    // else duplicateSafariIdentifier.
    if (node.id.empty()) throw SyncPlanningError::missingSafariIdentifier();
    throw SyncPlanningError::duplicateSafariIdentifier(node.id);
}

DesiredIndex::Index DesiredIndex::find(std::string_view id) const {
    // The id is canonicalized exactly as add does, and the search relies on inIDOrder_ being
    // sorted by plain comparison of idTexts_.
    std::string canonical = text::isASCII(id) ? std::string(id) : text::canonical(id);
    auto found = std::lower_bound(inIDOrder_.begin(), inIDOrder_.end(), canonical,
                                  [&](Index index, const std::string& key) { return idTexts_[index] < key; });
    return found != inIDOrder_.end() && idTexts_[*found] == canonical ? *found : none;
}

}  // namespace quendral
