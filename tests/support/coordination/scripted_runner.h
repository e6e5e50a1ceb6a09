#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/coordination/runner_operations.h"

namespace quendral::testing {

// Stands in for the runners a coordinator builds: each call is recorded with
// the runner's configuration and answered from what the test scripted for
// that profile, in order; nothing scripted gives the quiet answer (up to
// date, unchanged, an empty plan or summary). It never talks to a profile.
class ScriptedRunner {
public:
    struct Call {
        std::string operation;  // "forgetTwoWay", "runTowardReference", "run", "inheritState", ...
        std::string profile;    // the target (empty for forgetTwoWay and approveRemovals)
        std::optional<SyncRunner> runner;  // as makeRunner built it
        SyncConsent consent;
        bool twoWay = false;
        std::optional<SyncReference> reference;
        std::optional<SafariBookmarks> safari;
        std::string detail;  // forgetTwoWay: the kept ids; inheritState: the former id; run: none
    };

    // The factory to give the coordinator.
    std::function<std::shared_ptr<RunnerOperations>(SyncRunner)> factory();

    // Answers for one profile's next call, in order.
    void willRun(const std::string& profile, SyncResult result);
    void willRun(const std::string& profile, SyncOutcome outcome);
    void willPush(const std::string& profile, TowardReferenceOutcome outcome);
    void willRestore(const std::string& profile, SyncSummary summary);
    template <typename Error>
    void willFailRun(const std::string& profile, Error error) {
        runs_[profile].push_back(std::make_exception_ptr(error));
    }
    template <typename Error>
    void willFailPush(const std::string& profile, Error error) {
        pushes_[profile].push_back(std::make_exception_ptr(error));
    }
    template <typename Error>
    void willFailRestore(const std::string& profile, Error error) {
        restores_[profile].push_back(std::make_exception_ptr(error));
    }

    // Called with each call as it is recorded, before it is answered: what
    // happens in the world while the runner works.
    std::function<void(const Call&)> during;

    // Thrown by every call of that operation while set.
    std::exception_ptr forgetFailure;
    std::exception_ptr inheritFailure;
    std::exception_ptr approveFailure;
    // Every restore says it began writing the profile before it answers.
    bool restoreBeginsWriting = false;
    // What restorePlan returns (its summary is the preview).
    SyncPlan plan;
    std::exception_ptr planFailure;

    // Every call so far, in order; of one operation; the profiles of one operation.
    std::vector<Call> calls;
    std::vector<Call> callsOf(const std::string& operation) const;
    std::vector<std::string> profilesOf(const std::string& operation) const;
    // The approvals asked for, in order.
    struct Approval {
        std::set<std::string, CanonicalLess> removed;
        SyncReference reference;
        std::vector<std::string> targets;
    };
    std::vector<Approval> approvals;

private:
    class Operations;
    template <typename T>
    using Answers = std::map<std::string, std::deque<std::variant<T, std::exception_ptr>>>;

    template <typename T>
    static T next(Answers<T>& answers, const std::string& profile, T quiet);

    Answers<SyncResult> runs_;
    Answers<TowardReferenceOutcome> pushes_;
    Answers<SyncSummary> restores_;
};

}  // namespace quendral::testing
