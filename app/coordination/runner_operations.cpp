#include "app/coordination/runner_operations.h"

#include "core/cleanup/removal_approval.h"
#include <stdexcept>
#include <utility>

namespace quendral {
namespace {

// Operations of the runner this build does not have yet fail as a run would,
// so the coordinator reports them instead of pretending to sync.
[[noreturn]] void unavailable(const char* operation) {
    throw std::logic_error(std::string(operation) + " is not available in this build");
}

class RealRunnerOperations final : public RunnerOperations {
public:
    explicit RealRunnerOperations(SyncRunner runner) : runner_(std::move(runner)) {}

    void forgetTwoWay(const std::set<std::string>&) override { unavailable("forgetTwoWay"); }
    TowardReferenceOutcome runTowardReference(const std::string&, ChromeProfileClient&, const std::string&,
                                              ChromeProfileClient&, const SyncConsent&, Date) override {
        unavailable("runTowardReference");
    }
    SyncResult run(const std::string& profile, const SafariBookmarks& safari, const SyncReference& reference,
                   ChromeProfileClient& client, const SyncConsent& consent, bool twoWay, Date now) override {
        return runner_.run(profile, safari, reference, client, consent, twoWay, now);
    }
    void inheritState(const std::string& from, const std::string& to) override { runner_.inheritState(from, to); }
    SyncPlan restorePlan(const ChromeBookmarks&, const ChromeBookmarks&) override { unavailable("restorePlan"); }
    SyncSummary restore(const std::string&, const ChromeBookmarks&, ChromeProfileClient&, Date) override {
        unavailable("restore");
    }
    void approveRemovals(const std::set<std::string, CanonicalLess>& removed, const SyncReference& reference,
                         const std::vector<std::string>& targets) override {
        BookmarkCleanup::approveRemovals(runner_.stateStore, removed, reference, targets);
    }

private:
    SyncRunner runner_;
};

}  // namespace

std::shared_ptr<RunnerOperations> RunnerOperations::of(SyncRunner runner) {
    return std::make_shared<RealRunnerOperations>(std::move(runner));
}

}  // namespace quendral
