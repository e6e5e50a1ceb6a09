/*
 * Prints sync outcomes and results in a readable form for test failures, and drives whole syncs
 * for one target profile over a fake browser whose state and backups live in a temporary folder.
 * Each run moves `now` on by a minute, builds a fresh runner from the world's settings and a fresh
 * client over the same browser, lets an optional setup hook reach both, and then runs. Only the
 * browser and the saved files carry over between runs. A copied world takes the browser, the
 * settings, the state file and its journal, but no backups. The last three methods read back what
 * runs saved.
 */
#include "tests/support/sync_world.h"

#include <ostream>

namespace quendral {
namespace {

// Fields in the order added, updated, moved, removed, e.g. "{3, 0, 1, 0}".
void print(const SyncSummary& summary, std::ostream* out) {
    *out << "{" << summary.added << ", " << summary.updated << ", " << summary.moved << ", " << summary.removed << "}";
}

}  // namespace

void PrintTo(const SyncOutcome& outcome, std::ostream* out) {
    // Tries each alternative in turn; an outcome that is none of the three listed prints as
    // upToDate.
    if (const auto* applied = outcome.as<SyncOutcome::Applied>()) {
        *out << "applied ";
        print(applied->summary, out);
    } else if (const auto* waiting = outcome.as<SyncOutcome::NeedsConfirmation>()) {
        *out << "needsConfirmation " << ConfirmationRequest::reasonName(waiting->request.reason) << " ";
        print(waiting->request.summary, out);
    } else if (const auto* standby = outcome.as<SyncOutcome::Standby>()) {
        *out << "standby " << standby->writer;
    } else {
        *out << "upToDate";
    }
}

void PrintTo(const SyncResult& result, std::ostream* out) {
    PrintTo(result.outcome, out);
    *out << " (unsyncable " << result.unsyncableBookmarks << ", kept for new content " << result.keptForNewContent
         << ", copies " << result.chromeOnlyCopies << ")";
}

}  // namespace quendral

namespace quendral::testing {

SyncWorld::SyncWorld(const ChromeBookmarks& tree, FakeBrowser::CanonicalURL canonical)
    : browser(tree, std::move(canonical)), client_(std::make_unique<FakeProfileClient>(browser)) {}

// `folder` is not in this list, so its default initializer gives the copy a new temporary folder;
// `client_` is declared after `browser`, so it is built over the copied browser.
SyncWorld::SyncWorld(const SyncWorld& start)
    : browser(start.browser),
      limits(start.limits),
      batchLimits(start.batchLimits),
      chromeOnly(start.chromeOnly),
      thisMac(start.thisMac),
      profileID(start.profileID),
      reference(start.reference),
      twoWay(start.twoWay),
      now(start.now),
      client_(std::make_unique<FakeProfileClient>(browser)) {
    // Each file is copied only when it exists, so a world that never saved leaves the copy with no
    // state and no journal.
    for (const auto& [from, to] : {std::pair(start.stateFile(), stateFile()),
                                   std::pair(SyncStateJournal::beside(start.stateFile()).url, SyncStateJournal::beside(stateFile()).url)}) {
        if (std::filesystem::exists(from)) std::filesystem::copy_file(from, to);
    }
}

SyncRunner SyncWorld::runner() const {
    return SyncRunner{.stateStore = SyncStateStore(stateFile()),
                      .backupStore = BackupStore(backupFolder()),
                      .planner = SafariToChromePlanner(limits),
                      .batchLimits = batchLimits,
                      .chromeOnly = chromeOnly,
                      .thisMac = thisMac};
}

SyncResult SyncWorld::run(const SafariBookmarks& safari, const SyncConsent& consent, const Setup& setup) {
    now += std::chrono::minutes(1);  // each run at a moment of its own, as its backup's name says
    SyncRunner fresh = runner();
    // Replaced before setup, so lastClient() reports this run's requests; the previous run's
    // client is destroyed here.
    client_ = std::make_unique<FakeProfileClient>(browser);
    if (setup) setup(fresh, *client_);
    return fresh.run(profileID, safari, reference, *client_, consent, twoWay, now);
}

// The second run is one more minute later and gets a consent built from the first run's request;
// if it waits again, that result is returned as is.
SyncResult SyncWorld::runConfirmed(const SafariBookmarks& safari, bool removingCopies) {
    SyncResult result = run(safari);
    const auto* waiting = result.outcome.as<SyncOutcome::NeedsConfirmation>();
    if (!waiting) return result;
    return run(safari, SyncConsent::confirming(waiting->request, removingCopies));
}

SyncState SyncWorld::state() const {
    return SyncStateStore(stateFile()).load();
}

// A profile the state has never stored gives nullopt rather than an empty profile.
std::optional<SyncState::Profile> SyncWorld::storedProfile() const {
    SyncState loaded = state();
    auto found = loaded.profiles.find(profileID);
    if (found == loaded.profiles.end()) return std::nullopt;
    return found->second;
}

std::vector<std::filesystem::path> SyncWorld::backups() const {
    return BackupStore(backupFolder()).backups(profileID);
}

}  // namespace quendral::testing
