#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/running/sync_runner.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/fake_browser.h"
#include "tests/support/fake_profile_client.h"

namespace quendral {

// Readable results in test failures.
void PrintTo(const SyncOutcome& outcome, std::ostream* out);
void PrintTo(const SyncResult& result, std::ostream* out);

}  // namespace quendral

namespace quendral::testing {

// One target profile over a fake browser with a support folder of its own,
// for tests that run whole syncs. Every run gets a fresh runner and a fresh
// client, as the application builds them, so nothing but the files and the
// browser carries over from one run to the next.
class SyncWorld {
public:
    // Called with the run's runner and client before the run starts.
    using Setup = std::function<void(SyncRunner&, FakeProfileClient&)>;

    explicit SyncWorld(const ChromeBookmarks& tree, FakeBrowser::CanonicalURL canonical = testCanonicalURL);
    // Over a copy of that browser, in a folder of its own holding a copy of
    // that world's state file (no backups): the same target once more.
    SyncWorld(const SyncWorld& start);
    SyncWorld& operator=(const SyncWorld&) = delete;

    TemporaryFolder folder{memoryBackedTemporaryPath()};  // a run saves often
    FakeBrowser browser;

    // What every run's runner is made with.
    SafetyLimits limits = SafetyLimits::standard;
    BatchLimits batchLimits = BatchLimits::standard;
    ChromeOnlyItems chromeOnly = ChromeOnlyItems::keep;
    std::optional<MacIdentity> thisMac;
    // What every run is given.
    std::string profileID = "Profile 1";
    SyncReference reference = SyncReference::safari();
    bool twoWay = false;
    Date now = dates::fromMilliseconds(1.75e12);  // a minute later for every run

    SyncRunner runner() const;
    SyncResult run(const SafariBookmarks& safari, const SyncConsent& consent = SyncConsent::none,
                   const Setup& setup = {});
    // Runs, and when the run waits for the user, once more with the consent
    // of the request.
    SyncResult runConfirmed(const SafariBookmarks& safari, bool removingCopies = false);
    // The client of the last run, with its requests.
    FakeProfileClient& lastClient() const { return *client_; }
    std::size_t lastApplies() const { return client_->requests(FakeProfileClient::Kind::apply).size(); }

    std::filesystem::path stateFile() const { return folder / "state.json"; }
    std::filesystem::path backupFolder() const { return folder / "backups"; }
    SyncState state() const;
    std::optional<SyncState::Profile> storedProfile() const;
    // The chrome files of this profile's backups, newest first.
    std::vector<std::filesystem::path> backups() const;

private:
    std::unique_ptr<FakeProfileClient> client_;
};

}  // namespace quendral::testing
