#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"
#include "core/planning/plan_options.h"
#include "core/planning/safety_limits.h"
#include "core/planning/sync_plan.h"
#include "core/planning/sync_planning_error.h"

namespace quendral {

// Plans the operations that make a target profile's bookmarks bar and Other
// bookmarks equal to the reference ("Safari" in these names stands for the
// reference, whichever browser it is): the bar follows the favourites bar,
// Other follows the bookmarks menu and the loose items. Pure: the same inputs
// always give the same plan.
struct SafariToChromePlanner {
    SafetyLimits limits = SafetyLimits::standard;

    SafariToChromePlanner() = default;
    explicit SafariToChromePlanner(SafetyLimits limits) : limits(limits) {}

    // `links`: reference item id -> the link remembered from the last sync.
    // Throws SyncPlanningError when the target lacks a synced root or a
    // reference id is empty or repeated.
    SyncPlan plan(const SafariBookmarks& safari, const ChromeBookmarks& chrome, const TextMap<LinkRecord>& links,
                  const PlanOptions& options) const;

    // (browser id, reference id) for every link, in ascending reference id.
    static std::vector<std::pair<std::string, std::string>> chromeIDPairs(const TextMap<LinkRecord>& links);
};

}  // namespace quendral
