#include "core/running/run_planning.h"

#include "core/running/sync_run_error.h"

namespace quendral::RunPlanning {

const ChromeBookmarks::Root& requiredRoot(const ChromeBookmarks& tree, ChromeFolderType type) {
    const ChromeBookmarks::Root* root = tree.root(type);
    if (!root) throw SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(type));
    return *root;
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
