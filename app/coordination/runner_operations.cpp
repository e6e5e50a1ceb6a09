/*
 * Supplies the production RunnerOperations: a private class that owns one SyncRunner by value and
 * forwards each call to it, handed out by RunnerOperations::of as a shared pointer. Two calls go
 * to static functions instead: restorePlan to SyncRunner::restorePlan, and approveRemovals to
 * BookmarkCleanup::approveRemovals with the runner's state store.
 */
#include "app/coordination/runner_operations.h"

#include <utility>

#include "core/cleanup/removal_approval.h"

namespace quendral {
namespace {

class RealRunnerOperations final : public RunnerOperations {
public:
    explicit RealRunnerOperations(SyncRunner runner) : runner_(std::move(runner)) {}

    void forgetTwoWay(const std::set<std::string>& except) override { runner_.forgetTwoWay(except); }
    TowardReferenceOutcome runTowardReference(const std::string& profile, ChromeProfileClient& client,
                                              const std::string& reference, ChromeProfileClient& referenceClient,
                                              const SyncConsent& consent, Date now) override {
        return runner_.runTowardReference(profile, client, reference, referenceClient, consent, now);
    }
    SyncResult run(const std::string& profile, const SafariBookmarks& safari, const SyncReference& reference,
                   ChromeProfileClient& client, const SyncConsent& consent, bool twoWay, Date now) override {
        return runner_.run(profile, safari, reference, client, consent, twoWay, now);
    }
    void inheritState(const std::string& from, const std::string& to) override { runner_.inheritState(from, to); }
    SyncPlan restorePlan(const ChromeBookmarks& from, const ChromeBookmarks& onto) override {
        // Static, so it uses nothing of this runner's state.
        return SyncRunner::restorePlan(from, onto);
    }
    SyncSummary restore(const std::string& profile, const ChromeBookmarks& from, ChromeProfileClient& client,
                        Date now, bool* beganWriting) override {
        // The beganWriting pointer is passed through untouched; setting it is left to the runner.
        return runner_.restore(profile, from, client, now, beganWriting);
    }
    void approveRemovals(const std::set<std::string, CanonicalLess>& removed, const SyncReference& reference,
                         const std::vector<std::string>& targets) override {
        // Approvals are written to this runner's own stateStore.
        BookmarkCleanup::approveRemovals(runner_.stateStore, removed, reference, targets);
    }

private:
    // Held by value, so it lives as long as the last shared pointer returned by of().
    SyncRunner runner_;
};

}  // namespace

std::shared_ptr<RunnerOperations> RunnerOperations::of(SyncRunner runner) {
    return std::make_shared<RealRunnerOperations>(std::move(runner));
}

}  // namespace quendral
