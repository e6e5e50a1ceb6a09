#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/running/sync_runner.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/fake_browser.h"
#include "tests/support/fake_profile_client.h"

namespace quendral {

void PrintTo(const TowardReferenceOutcome& outcome, std::ostream* out);

}  // namespace quendral

namespace quendral::testing {

// A reference browser profile and its targets, each over a fake browser, with
// one support folder for them all, as the application keeps them: the
// ordinary runs of the targets and the pushes of the two-way ones, each with
// a fresh runner and fresh clients, so that only the files and the browsers
// carry over.
class TwoWayWorld {
public:
    // Called with the runner and the clients before an operation starts:
    // `reference` is the reference profile's client of a push, else null.
    using Setup = std::function<void(SyncRunner&, FakeProfileClient& target, FakeProfileClient* reference)>;

    static constexpr const char* referenceID = "Reference";

    explicit TwoWayWorld(const ChromeBookmarks& referenceTree);
    // Copies of that world's browsers and state file (no backups), in a folder of its own.
    TwoWayWorld(const TwoWayWorld& start);
    TwoWayWorld& operator=(const TwoWayWorld&) = delete;

    void addTarget(const std::string& id, const ChromeBookmarks& tree, bool twoWay);
    // The browser of the reference or of a target.
    FakeBrowser& browser(const std::string& id) const;

    TemporaryFolder folder{memoryBackedTemporaryPath()};  // pushes and runs save often
    // What every runner is made with.
    SafetyLimits limits = SafetyLimits::standard;
    BatchLimits batchLimits = BatchLimits::standard;
    std::optional<MacIdentity> thisMac;
    Date now = dates::fromMilliseconds(1.75e12);  // a minute later for every operation

    SyncRunner runner() const;
    // The reference as the application hands it to the targets' runs.
    SafariBookmarks reference() const;

    SyncResult run(const std::string& target, const SyncConsent& consent = SyncConsent::none, const Setup& setup = {});
    TowardReferenceOutcome push(const std::string& target, const SyncConsent& consent = SyncConsent::none,
                                const Setup& setup = {});
    // The same, once more with the consent of the request when one waits for the user.
    SyncResult runConfirmed(const std::string& target);
    TowardReferenceOutcome pushConfirmed(const std::string& target);

    // The clients of the last operation.
    FakeProfileClient& lastTargetClient() const { return *targetClient_; }
    FakeProfileClient* lastReferenceClient() const { return referenceClient_.get(); }

    std::filesystem::path stateFile() const { return folder / "state.json"; }
    std::filesystem::path backupFolder() const { return folder / "backups"; }
    SyncState state() const;
    std::optional<SyncState::Profile> stored(const std::string& profile) const;
    std::vector<std::filesystem::path> backups(const std::string& profile) const;

private:
    struct Target {
        std::unique_ptr<FakeBrowser> browser;
        bool twoWay = false;
    };

    std::unique_ptr<FakeBrowser> reference_;
    std::map<std::string, Target> targets_;
    std::unique_ptr<FakeProfileClient> targetClient_;
    std::unique_ptr<FakeProfileClient> referenceClient_;
};

}  // namespace quendral::testing
