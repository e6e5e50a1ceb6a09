#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/sync_state.h"
#include "core/planning/desired_index.h"
#include "core/planning/working_tree.h"

namespace quendral {

// The check of the remembered links before a plan matches anything: which
// still name their browser node (by id, or re-found by creation date), and
// how many had to be given up. It reads the target tree as it was received.
struct LinkAnalysis {
    using Handle = WorkingTree::Handle;
    static constexpr std::uint32_t noLink = std::numeric_limits<std::uint32_t>::max();

    // One remembered link, its texts in the plan's text table.
    struct Link {
        const std::string* referenceID = nullptr;
        const LinkRecord* record = nullptr;
        DesiredIndex::Index desired = DesiredIndex::none;  // none: the reference item is gone
        Handle node = WorkingTree::none;                   // the record's chromeID in the tree
    };

    std::vector<Link> links;           // in ascending reference id (text order, "10" before "9")
    std::vector<Handle> resolved;      // by link: the browser node it names, or none when given up
    std::vector<std::uint32_t> linkOf;  // by desired item: its link, or noLink
    // By desired item: its link's resolved node, or none, and its link's
    // record, or null; the passes ask in the items' order, which the links
    // are not in.
    std::vector<Handle> resolvedByItem;
    std::vector<const LinkRecord*> recordByItem;
    std::vector<bool> trusted;         // by handle: the node of a resolved link
    std::vector<Handle> trustedNodes;  // the same, in the order they were resolved
    int distrusted = 0;  // given up, reference item exists, old node still under the synced roots
    int missing = 0;     // given up, reference item exists, old node gone from the tree

    // `roots`: the synced bookmarks-bar and "other" roots; `local`: neither
    // syncs with the user's account. Never fails.
    static LinkAnalysis analyze(const WorkingTree& tree, const TextMap<LinkRecord>& links,
                                const DesiredIndex& desired, std::array<Handle, 2> roots, bool local);

    bool isTrusted(Handle node) const { return node < trusted.size() && trusted[node]; }
    // The resolved node of a desired item's link, or none.
    Handle resolvedNode(DesiredIndex::Index item) const { return resolvedByItem[item]; }
    const Link* linkFor(DesiredIndex::Index item) const {
        std::uint32_t link = linkOf[item];
        return link == noLink ? nullptr : &links[link];
    }
    // A bookmark's link given up: its old browser content is then looked for
    // by content, in an index made only when some link is so.
    bool lostBookmark(const Link& link) const {
        return resolved[static_cast<std::size_t>(&link - links.data())] == WorkingTree::none &&
               link.record->chromeURL.has_value();
    }
    // The browser id a reference id's link resolved to.
    std::optional<std::string> resolvedID(const WorkingTree& tree, std::string_view referenceID) const;
};

}  // namespace quendral
