#include "core/running/run_planning.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/bookmark_walk.h"
#include "core/running/sync_run_error.h"
#include "core/support/decimal_integer.h"
#include "core/support/text_key.h"

namespace quendral::RunPlanning {
namespace {

// An id spelled as a browser spells its numbers (no sign, no leading zero),
// so that two such ids are equal exactly when their numbers are.
std::optional<std::int64_t> plainNumber(std::string_view id) {
    if (id.empty() || id.front() == '+' || id.front() == '-' || (id.size() > 1 && id.front() == '0')) {
        return std::nullopt;
    }
    return decimalInteger(id);
}

[[noreturn]] void refuseRepeated(std::string id) {
    throw SyncRunError::planningFailed(SyncPlanningError::duplicateChromeIdentifier(std::move(id)));
}

}  // namespace

const ChromeBookmarks::Root& requiredRoot(const ChromeBookmarks& tree, ChromeFolderType type) {
    const ChromeBookmarks::Root* root = tree.root(type);
    if (!root) throw SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(type));
    return *root;
}

void requireUniqueIDs(const ChromeBookmarks& tree) {
    std::vector<const BookmarkNode*> roots;
    for (const ChromeBookmarks::Root& root : tree.roots) roots.push_back(&root.folder);
    // A browser's ids are numbers as a rule, compared far more cheaply as
    // numbers than as texts; any other id is compared as a text.
    std::vector<std::int64_t> numbers;
    std::unordered_set<std::string_view, CanonicalHash, CanonicalEqual> texts;
    BookmarkWalk::trees(roots, [&](const BookmarkNode& node) {
        if (std::optional<std::int64_t> number = plainNumber(node.id)) {
            numbers.push_back(*number);
        } else if (!texts.insert(node.id).second) {
            refuseRepeated(node.id);
        }
    });
    std::sort(numbers.begin(), numbers.end());
    auto repeated = std::adjacent_find(numbers.begin(), numbers.end());
    if (repeated != numbers.end()) refuseRepeated(std::to_string(*repeated));
}

SyncPlan plan(const SafariToChromePlanner& planner, const SafariBookmarks& desired, const ChromeBookmarks& tree,
              const TextMap<LinkRecord>& links, const PlanOptions& options) {
    try {
        return planner.plan(desired, tree, links, options);
    } catch (const SyncPlanningError& error) {
        throw SyncRunError::planningFailed(error);
    }
}

}  // namespace quendral::RunPlanning
