#include "core/running/run_planning.h"

#include <string_view>
#include <unordered_set>

#include "core/model/bookmark_walk.h"
#include "core/running/sync_run_error.h"
#include "core/support/text_key.h"

namespace quendral::RunPlanning {

const ChromeBookmarks::Root& requiredRoot(const ChromeBookmarks& tree, ChromeFolderType type) {
    const ChromeBookmarks::Root* root = tree.root(type);
    if (!root) throw SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(type));
    return *root;
}

void requireUniqueIDs(const ChromeBookmarks& tree) {
    std::vector<const BookmarkNode*> roots;
    for (const ChromeBookmarks::Root& root : tree.roots) roots.push_back(&root.folder);
    std::unordered_set<std::string_view, CanonicalHash, CanonicalEqual> seen;
    BookmarkWalk::trees(roots, [&](const BookmarkNode& node) {
        if (!seen.insert(node.id).second) {
            throw SyncRunError::planningFailed(SyncPlanningError::duplicateChromeIdentifier(node.id));
        }
    });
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
