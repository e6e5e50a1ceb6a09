/*
 * ScriptedRunner's factory gives the coordinator one Operations per SyncRunner it builds. Each
 * operation records a Call stamped with that runner, calls the test's `during` hook, then answers.
 * run, runTowardReference and restore take their answers from per-profile queues, front first,
 * filled by willRun, willPush, willRestore and their failing forms. The other operations throw a
 * fixed exception_ptr while one is set. Calls from all runners go into the single shared `calls`
 * list, in order.
 */
#include "tests/support/coordination/scripted_runner.h"

#include <utility>

namespace quendral::testing {

class ScriptedRunner::Operations final : public RunnerOperations {
public:
    Operations(ScriptedRunner& script, SyncRunner runner) : script_(script), runner_(std::move(runner)) {}

    void forgetTwoWay(const std::set<std::string>& except) override {
        std::string kept;
        // The ids are joined with commas in the set's order: {"b","a"} gives "a,b", and an empty
        // set gives "".
        for (const std::string& id : except) kept += (kept.empty() ? "" : ",") + id;
        Call call = named("forgetTwoWay");
        call.detail = kept;
        add(std::move(call));
        // The failure is thrown after the call was recorded, so a test still sees the attempt.
        if (script_.forgetFailure) std::rethrow_exception(script_.forgetFailure);
    }
    TowardReferenceOutcome runTowardReference(const std::string& profile, ChromeProfileClient&,
                                              const std::string& reference, ChromeProfileClient&,
                                              const SyncConsent& consent, Date) override {
        Call call = named("runTowardReference", profile);
        call.consent = consent;
        // Only the reference's id comes in here; it is wrapped as a profile reference to fill the
        // Call's reference field.
        call.reference = SyncReference::profile(reference);
        add(std::move(call));
        return next(script_.pushes_, profile, TowardReferenceOutcome::unchanged());
    }
    SyncResult run(const std::string& profile, const SafariBookmarks& safari, const SyncReference& reference,
                   ChromeProfileClient&, const SyncConsent& consent, bool twoWay, Date) override {
        Call call = named("run", profile);
        call.consent = consent;
        call.twoWay = twoWay;
        call.reference = reference;
        call.safari = safari;
        add(std::move(call));
        return next(script_.runs_, profile, SyncResult{.outcome = SyncOutcome::upToDate()});
    }
    void inheritState(const std::string& from, const std::string& to) override {
        Call call = named("inheritState", to);
        call.detail = from;
        add(std::move(call));
        if (script_.inheritFailure) std::rethrow_exception(script_.inheritFailure);
    }
    SyncPlan restorePlan(const ChromeBookmarks&, const ChromeBookmarks&) override {
        add(named("restorePlan"));
        if (script_.planFailure) std::rethrow_exception(script_.planFailure);
        return script_.plan;
    }
    SyncSummary restore(const std::string& profile, const ChromeBookmarks&, ChromeProfileClient&, Date,
                        bool* beganWriting) override {
        add(named("restore", profile));
        // beganWriting is set before the answer is taken, so it holds even when the scripted
        // answer is a failure.
        if (beganWriting) *beganWriting = script_.restoreBeginsWriting;
        return next(script_.restores_, profile, SyncSummary{});
    }
    void approveRemovals(const std::set<std::string, CanonicalLess>& removed, const SyncReference& reference,
                         const std::vector<std::string>& targets) override {
        Call call = named("approveRemovals");
        call.reference = reference;
        add(std::move(call));
        // The approval is recorded before any scripted failure is thrown.
        script_.approvals.push_back({removed, reference, targets});
        if (script_.approveFailure) std::rethrow_exception(script_.approveFailure);
    }

private:
    static Call named(std::string operation, std::string profile = {}) {
        Call call;
        call.operation = std::move(operation);
        call.profile = std::move(profile);
        return call;
    }
    void add(Call call) {
        // Each call carries the configuration of the runner that made it.
        call.runner = runner_;
        script_.calls.push_back(std::move(call));
        // `during` runs after the call is stored and before the answer is taken, so a test can
        // script the answer this same call then receives.
        if (script_.during) script_.during(script_.calls.back());
    }

    ScriptedRunner& script_;
    SyncRunner runner_;
};

std::function<std::shared_ptr<RunnerOperations>(SyncRunner)> ScriptedRunner::factory() {
    // Every Operations keeps a reference to this ScriptedRunner, which must outlive all the
    // operations the coordinator holds.
    return [this](SyncRunner runner) { return std::make_shared<Operations>(*this, std::move(runner)); };
}

void ScriptedRunner::willRun(const std::string& profile, SyncResult result) {
    runs_[profile].push_back(std::move(result));
}

void ScriptedRunner::willRun(const std::string& profile, SyncOutcome outcome) {
    // The outcome is wrapped in a SyncResult whose other fields keep their defaults.
    willRun(profile, SyncResult{.outcome = std::move(outcome)});
}

void ScriptedRunner::willPush(const std::string& profile, TowardReferenceOutcome outcome) {
    pushes_[profile].push_back(std::move(outcome));
}

void ScriptedRunner::willRestore(const std::string& profile, SyncSummary summary) {
    restores_[profile].push_back(summary);
}

template <typename T>
T ScriptedRunner::next(Answers<T>& answers, const std::string& profile, T quiet) {
    // operator[] creates an empty queue for a profile that has nothing scripted, which gives the
    // quiet answer.
    auto& queue = answers[profile];
    if (queue.empty()) return quiet;
    // The front is taken and popped before a failure is rethrown, so each scripted failure is used
    // once. After willFailRun("p", e) then willRun("p", r), the first run throws, the second
    // returns r, and the third returns the quiet answer.
    std::variant<T, std::exception_ptr> answer = std::move(queue.front());
    queue.pop_front();
    if (auto* failure = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*failure);
    return std::get<T>(std::move(answer));
}

std::vector<ScriptedRunner::Call> ScriptedRunner::callsOf(const std::string& operation) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
        if (call.operation == operation) found.push_back(call);
    }
    return found;
}

std::vector<std::string> ScriptedRunner::profilesOf(const std::string& operation) const {
    std::vector<std::string> profiles;
    // Profiles are listed in call order; they are empty strings for forgetTwoWay and
    // approveRemovals.
    for (const Call& call : callsOf(operation)) profiles.push_back(call.profile);
    return profiles;
}

}  // namespace quendral::testing
