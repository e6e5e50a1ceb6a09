#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cleanup/cleanup_item.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/chrome_operation.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"

namespace quendral {

// The cleanup's computations on a reference tree: pure, stateless, callable
// from any thread.
namespace BookmarkCleanup {

// Every bookmark of the reference in walk order: the bar, the menu, then the
// loose items; folders depth first. The folder whose id is `mobileFolderID`,
// at the top of the loose items only, holds the `mobile` items.
std::vector<CleanupItem> items(const SafariBookmarks& reference, const std::optional<std::string>& mobileFolderID);

// The bookmarks saved more than once, by comparison key: groups in the order
// their key first appears, items in walk order (the first is the one to keep).
std::vector<std::vector<CleanupItem>> duplicates(const SafariBookmarks& reference,
                                                 const std::optional<std::string>& mobileFolderID);

// The key under which two addresses count as one bookmark; nothing for an
// address of white space only.
std::optional<std::string> comparableURL(std::string_view url);

// A removal for every bookmark of `tree` whose id is chosen and whose address
// is still the one the user saw; folders never match.
std::vector<ChromeOperation> removals(const TextMap<std::string>& chosen, const ChromeBookmarks& tree);

}  // namespace BookmarkCleanup

}  // namespace quendral
