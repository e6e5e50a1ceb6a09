#pragma once

#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/planning/plan_options.h"
#include "core/planning/safari_to_chrome_planner.h"
#include "core/planning/sync_plan.h"

namespace quendral::RunPlanning {

// The tree's root of that type; without it the run fails as its plan would
// (SyncRunError::planningFailed).
const ChromeBookmarks::Root& requiredRoot(const ChromeBookmarks& tree, ChromeFolderType type);

// Refuses a browser's tree in which two nodes, roots included, have the same
// id: everything the run decides looks nodes up by id, and the later node
// would hide the earlier one (SyncRunError::planningFailed).
void requireUniqueIDs(const ChromeBookmarks& tree);

// The planner's plan; a planning error fails the run (SyncRunError::planningFailed).
SyncPlan plan(const SafariToChromePlanner& planner, const SafariBookmarks& desired, const ChromeBookmarks& tree,
              const TextMap<LinkRecord>& links, const PlanOptions& options);

}  // namespace quendral::RunPlanning
