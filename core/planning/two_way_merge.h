#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"
#include "core/planning/two_way_merge_error.h"
#include "core/support/text_key.h"

namespace quendral {

// What a two-way target changed since its last sync, carried into the
// reference profile's tree wherever the reference did not change the same
// thing. The push plans the writable reference against `desired`.
struct TwoWayMerge {
    using Links = TextMap<LinkRecord>;
    using Structure = TextMap<std::vector<std::string>>;
    using IDs = std::set<std::string, CanonicalLess>;

    // The merged tree. Reference items keep their ids; items found only on the
    // target are "t:" followed by their target id. No node carries a date.
    SafariBookmarks desired;
    TextMap<std::string> fromTarget;  // "t:" id -> target id
    TextMap<std::string> adopted;     // reference id -> target id, paired by content
    IDs takenFromTarget;              // reference ids whose title or URL came from the target
    int trustedLinks = 0;
    int lostLinks = 0;

    // Keys of the two containers, in merged ids and in a stored structure.
    static constexpr std::string_view barKey = "bar";
    static constexpr std::string_view otherKey = "other";

    // `reference` is the writable reference; `untouchable` names target nodes
    // directly in Other that stay out (the writer markers). Throws
    // TwoWayMergeError when either tree lacks a bookmarks-bar or an "other"
    // root, or when the merged tree cannot be assembled: ids that read as a
    // container key (or, in the reference, as "t:..."), parents that loop,
    // repeated ids that never settle.
    static TwoWayMerge merge(const ChromeBookmarks& reference, const ChromeBookmarks& target, const Links& links,
                             const std::optional<Structure>& structure, const IDs& untouchable);

    // The reference's bookmarks-bar and "other" roots, the ones that may be
    // written; none when content sits in two roots of one type.
    static std::optional<ChromeBookmarks> writableReference(const ChromeBookmarks& reference);

    // Every node below the roots linked to itself, so that planning a tree
    // against a merge of itself matches each node with its own id.
    static Links identityLinks(const ChromeBookmarks& tree);

    // The order of the linked items under each folder, stored after a sync so
    // that the next merge can tell which side reordered or moved an item.
    static Structure structure(const SafariBookmarks& of, const IDs& linked);

    friend bool operator==(const TwoWayMerge&, const TwoWayMerge&) = default;
};

}  // namespace quendral
