#pragma once

#include <cstdint>
#include <string>

#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"
#include "core/planning/plan_options.h"
#include "core/planning/sync_plan.h"

namespace quendral::bench {

// A generated bookmark collection that looks like a real one: nested folders
// of very different sizes (a few hold hundreds of bookmarks, most a dozen),
// URLs of real-looking sites with paths and queries, a third of the titles in
// other languages and scripts, some of those in decomposed form, some URLs
// kept twice. The same bookmark count and seed always give the same trees.
struct RealisticTree {
    // Safari's side: the bar, the menu holding most, two loose folders.
    SafariBookmarks reference;
    // The browser profile a sync of `reference` leaves, its ids numeric and
    // its dates unique, with the links that sync remembers.
    ChromeBookmarks target;
    TextMap<LinkRecord> links;

    static RealisticTree generate(int bookmarks, std::uint64_t seed = 1);
};

// What one sync starts from, in the forms it arrives in.
enum class SyncCase {
    noChange,         // the reference as the last sync left it
    onePercentEdits,  // 1 in 100 bookmarks retitled, moved, removed or added since
    firstSync,        // same content in the profile, with its own ids and no links yet
};

struct SyncInput {
    SafariBookmarks reference;  // as read from `plist`
    ChromeBookmarks target;     // as read from `treeReply`
    TextMap<LinkRecord> links;
    PlanOptions options;
    std::string plist;      // Safari's file, binary property list
    std::string treeReply;  // the extension's `tree` message, as the browser writes it

    // Without `read`, `reference` and `target` stay empty: only the bytes are made.
    static SyncInput make(SyncCase which, int bookmarks, bool read = true);
    // The options a sync of that case plans with.
    static PlanOptions optionsFor(SyncCase which);
};

// Safari's bookmarks file for a tree: the binary property list with the
// entries Safari keeps (history proxy, bar, menu, reading list, sync ids).
std::string safariPlist(const SafariBookmarks& bookmarks);
// The extension's reply to getTree, keys as the browser's own tree nodes carry them.
std::string treeReply(const ChromeBookmarks& bookmarks, const std::string& requestID);

// A digest of everything a plan holds, stable across runs and machines, to
// tell that two plans are the same without keeping them.
std::uint64_t planDigest(const SyncPlan& plan);

}  // namespace quendral::bench
