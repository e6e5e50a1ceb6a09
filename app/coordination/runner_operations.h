#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/bridge/chrome_profile_client.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_reference.h"
#include "core/planning/sync_plan.h"
#include "core/planning/sync_summary.h"
#include "core/running/sync_consent.h"
#include "core/running/sync_outcome.h"
#include "core/running/sync_runner.h"
#include "core/running/toward_reference_outcome.h"
#include "core/support/dates.h"
#include "core/support/text_key.h"

namespace quendral {

// What the coordinator asks of one runner, each call as the runner does it:
// blocking, on a worker thread (only restorePlan is pure), throwing the
// runner's errors or a request's own. The coordinator reaches its runners
// only through this, so that tests can put a scripted runner in their place.
class RunnerOperations {
public:
    virtual ~RunnerOperations() = default;

    // The real runner, as built by the coordinator.
    static std::shared_ptr<RunnerOperations> of(SyncRunner runner);

    virtual void forgetTwoWay(const std::set<std::string>& except) = 0;
    virtual TowardReferenceOutcome runTowardReference(const std::string& profile, ChromeProfileClient& client,
                                                      const std::string& reference,
                                                      ChromeProfileClient& referenceClient,
                                                      const SyncConsent& consent, Date now) = 0;
    virtual SyncResult run(const std::string& profile, const SafariBookmarks& safari, const SyncReference& reference,
                           ChromeProfileClient& client, const SyncConsent& consent, bool twoWay, Date now) = 0;
    virtual void inheritState(const std::string& from, const std::string& to) = 0;
    virtual SyncPlan restorePlan(const ChromeBookmarks& from, const ChromeBookmarks& onto) = 0;
    // `beganWriting` is set once the profile may have been written.
    virtual SyncSummary restore(const std::string& profile, const ChromeBookmarks& from, ChromeProfileClient& client,
                                Date now, bool* beganWriting) = 0;
    // Tells the targets built against `reference` that the nodes mirroring
    // `removed` may go without asking.
    virtual void approveRemovals(const std::set<std::string, CanonicalLess>& removed, const SyncReference& reference,
                                 const std::vector<std::string>& targets) = 0;
};

}  // namespace quendral
