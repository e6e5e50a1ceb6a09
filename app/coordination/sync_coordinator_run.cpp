/*
 * Runs one sync over the targets. run first drops the two-way flags of profiles that are no longer
 * targets and loads the reference. When the reference is held in a profile, it pushes each two-way
 * target's changes toward it and reloads it if any push applied; then every target not held back
 * is synced from the reference. The heavy work runs on the pool through OnWorker, using a runner
 * from makeRunner. After each wait the code checks that the coordinator still exists and, before
 * writing status or history, that the target is still listed. markSyncing keeps each target's
 * earlier status in beforeSyncing_ so settleSyncing can restore it, and connectedProfile waits
 * until a fresh connection has settled.
 */
#include "app/coordination/sync_coordinator.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/bridge/extension_profile_client.h"
#include "app/coordination/awaitables.h"
#include "app/coordination/localized.h"

namespace quendral {
namespace {

using Kind = SyncHistoryEntry::Kind;

// A push uses only a consent given to a push; a target's own sync only one
// given to its sync.
SyncConsent consentFor(const SyncCoordinator::Consents& consents, const std::string& target, bool towardReference) {
    // A consent given toward the reference never reaches a target's own sync, and the reverse also
    // holds: with a push consent stored for a target, its own sync gets none.
    auto found = consents.find(target);
    if (found == consents.end() || found->second.towardReference != towardReference) return SyncConsent::none;
    return found->second;
}

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
    }
    return "unknown error";
}

// The log's line for journal entries a load left out.
std::string journalDropLine(const std::filesystem::path& journal, const SyncStateJournal::Dropped& dropped) {
    // A stale journal is reported as a whole file, and entry 0 means the first line failed. Entry
    // 4, for example, reads "entry 4 does not read" and covers that entry and every later one.
    const std::string file = "State journal " + journal.string();
    if (dropped.reason == SyncStateJournal::Dropped::Reason::stale) {
        return file + " left out: it extends another state.json";
    }
    if (dropped.entry == 0) return file + " left out: its first line does not read";
    return file + ": entry " + std::to_string(dropped.entry) + " does not read; it and any after it were left out";
}

}  // namespace

void SyncCoordinator::noteJournalDrop(const std::string& line) {
    // Only a line different from the last one logged is written, so a drop reported on each load
    // appears once until another takes its place.
    if (line == lastJournalDrop_) return;
    lastJournalDrop_ = line;
    services_.log.notice(line);
}

// Builds a fresh runner for each use. State and backups live under the support directory, the
// planner's limits come from safetyLevel_, and chromeOnly is set to remove when perfectSync_ is on
// and to keep otherwise.
SyncRunner SyncCoordinator::makeRunner() {
    const std::filesystem::path& support = services_.supportDirectory;
    SyncStateStore stateStore(support / "state.json");
    // Loads run on the pool; the line is written on the main thread.
    stateStore.journalDropped = [self = QPointer<SyncCoordinator>(this), &main = services_.main,
                                 journal = stateStore.journal().url](const SyncStateJournal::Dropped& dropped) {
        main.post([self, line = journalDropLine(journal, dropped)] {
            if (!self.isNull()) self->noteJournalDrop(line);
        });
    };
    return SyncRunner{
        .stateStore = std::move(stateStore),
        .backupStore = BackupStore(support / "backups"),
        .planner = SafariToChromePlanner(SafetyLevels::limits(safetyLevel_)),
        .batchLimits = BatchLimits::standard,
        .backupRetention = BackupRetention::standard(),
        .chromeOnly = perfectSync_ ? ChromeOnlyItems::remove : ChromeOnlyItems::keep,
        .thisMac = thisMac(),
    };
}

bool SyncCoordinator::isTarget(std::string_view profileID) const {
    return std::find(targets_.begin(), targets_.end(), profileID) != targets_.end();
}

QCoro::Task<> SyncCoordinator::run(Consents consents) {
    QPointer<SyncCoordinator> self(this);

    // Stored profiles that are no longer two-way targets lose their flag,
    // whatever the reference.
    std::set<std::string> keep;
    // The set is built on the main thread; only its copy goes to the pool.
    for (const std::string& id : twoWayTargets_) {
        if (isTarget(id)) keep.insert(id);
    }
    async::OnWorker forgetting(services_.pool, services_.main,
                               [runner = runnerOperations(makeRunner()), keep] { runner->forgetTwoWay(keep); });
    std::exception_ptr forgetFailure;
    try {
        co_await forgetting;
    } catch (...) {
        forgetFailure = std::current_exception();
    }
    if (self.isNull()) co_return;
    // A failure to forget is logged and the run goes on.
    if (forgetFailure) services_.log.error("Two-way state: " + describe(forgetFailure));

    // With no targets, only the forgetting above happens; the reference isn't even loaded.
    if (targets_.empty()) co_return;
    QCoro::Task<std::optional<LoadedReference>> loading = loadReference();
    std::optional<LoadedReference> loaded = co_await loading;
    // loadReference has already set the reference status when it returns nothing.
    if (self.isNull() || !loaded) co_return;

    std::set<std::string> heldBack;
    // Pushes need a reference profile to write to, so a reference with no profile id goes straight
    // to the target syncs.
    if (std::optional<std::string> referenceProfile = loaded->reference.profileID()) {
        bool pushed = false;
        std::vector<std::string> targets = targets_;
        for (const std::string& target : targets) {
            if (!isTwoWay(target)) continue;
            QCoro::Task<PushAnswer> pushing =
                pushTowardReference(target, *referenceProfile, consentFor(consents, target, true));
            PushAnswer answer = co_await pushing;
            if (self.isNull()) co_return;
            if (answer == PushAnswer::pushed) pushed = true;
            // A held-back target failed or is waiting for confirmation, so it gets no sync from
            // the reference in this run.
            if (answer == PushAnswer::holdBack) heldBack.insert(target);
        }
        if (pushed) {
            // Every target is compared with the reference as the pushes left it.
            QCoro::Task<std::optional<LoadedReference>> reloading = loadReference();
            loaded = co_await reloading;
            if (self.isNull() || !loaded) co_return;
        }
    }

    std::vector<std::string> targets = targets_;
    for (const std::string& target : targets) {
        if (heldBack.contains(target)) continue;
        // Each call copies loaded->bookmarks into syncTarget's by-value parameter.
        QCoro::Task<> syncing = syncTarget(target, loaded->bookmarks, loaded->reference, consentFor(consents, target, false));
        co_await syncing;
        if (self.isNull()) co_return;
    }
}

// Returns pushed when changes reached the reference, and holdBack when the target must not be
// synced from the reference in this run. It returns nothing otherwise, including when the target
// is offline or outdated or the reference profile isn't connected.
QCoro::Task<SyncCoordinator::PushAnswer> SyncCoordinator::pushTowardReference(std::string target,
                                                                              std::string referenceProfile,
                                                                              SyncConsent consent) {
    QPointer<SyncCoordinator> self(this);
    QCoro::Task<std::optional<ChromeHub::Profile>> waiting = connectedProfile(target);
    std::optional<ChromeHub::Profile> profile = co_await waiting;
    if (self.isNull() || !profile) co_return PushAnswer::nothing;
    // An outdated target is reported by its own sync; a missing reference
    // profile by the reference's status.
    if (checkExtensionVersion(*profile)) co_return PushAnswer::nothing;
    const ChromeHub::Profile* reference = hub().profile(referenceProfile);
    if (reference == nullptr) co_return PushAnswer::nothing;

    // Set before the work starts; settleSyncing puts the earlier status back if nothing else
    // replaces it.
    markSyncing(target);
    async::OnWorker pushing(services_.pool, services_.main,
                            [runner = runnerOperations(makeRunner()), target,
                             client = ExtensionProfileClient(hub(), profile->connection), referenceProfile,
                             referenceClient = ExtensionProfileClient(hub(), reference->connection), consent,
                             date = now()]() mutable {
                                return runner->runTowardReference(target, client, referenceProfile, referenceClient,
                                                                  consent, date);
                            });
    std::optional<TowardReferenceOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await pushing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.isNull()) co_return PushAnswer::nothing;
    if (failure) {
        services_.log.error("Two-way sync of " + target + " failed: " + errorDiagnostic(failure));
        // A target removed meanwhile is logged but gets no status or history.
        if (!isTarget(target)) co_return PushAnswer::nothing;
        std::string message = errorMessage(failure);
        setStatus(target, Status::failed(message));
        record(SyncHistoryEntry(now(), target, Kind::failed, std::nullopt, message));
        co_return PushAnswer::holdBack;
    }
    // A target that left the list meanwhile keeps no trace of this run.
    if (!isTarget(target)) co_return PushAnswer::nothing;
    co_return recordPushOutcome(target, *outcome);
}

SyncCoordinator::PushAnswer SyncCoordinator::recordPushOutcome(const std::string& target,
                                                               const TowardReferenceOutcome& outcome) {
    if (const auto* applied = outcome.as<TowardReferenceOutcome::Applied>()) {
        Date date = now();
        updateState(target, [&](TargetState& state) { state.sentToReference = SentToReference{applied->summary, date}; });
        // The entry's text, towardReference, sets it apart from the target's own applied entries.
        record(SyncHistoryEntry(date, target, Kind::applied, applied->summary, "towardReference"));
        hub().pingAll();
        // The target stays syncing until its own sync in the second pass.
        return PushAnswer::pushed;
    }
    if (const auto* waiting = outcome.as<TowardReferenceOutcome::NeedsConfirmation>()) {
        setStatus(target, Status::needsConfirmation(waiting->request));
        record(SyncHistoryEntry(now(), target, Kind::needsConfirmation, waiting->request.summary,
                                ConfirmationRequest::reasonName(waiting->request.reason)));
        return PushAnswer::holdBack;
    }
    if (outcome.as<TowardReferenceOutcome::ReferenceHasTwoCopies>() != nullptr) {
        std::string message = localized(
            "The reference keeps bookmarks both in its account and on this computer, so Quendral can't write to it. "
            "Keep them in one place, or turn off two-way sync for this profile.");
        setStatus(target, Status::failed(message));
        record(SyncHistoryEntry(now(), target, Kind::failed, std::nullopt, message));
        return PushAnswer::holdBack;
    }
    // Any other outcome changes nothing, leaving the status for the second pass or for
    // settleSyncing.
    return PushAnswer::nothing;
}

QCoro::Task<> SyncCoordinator::syncTarget(std::string target, SafariBookmarks bookmarks, SyncReference reference,
                                          SyncConsent consent) {
    QPointer<SyncCoordinator> self(this);
    QCoro::Task<std::optional<ChromeHub::Profile>> waiting = connectedProfile(target);
    std::optional<ChromeHub::Profile> profile = co_await waiting;
    if (self.isNull() || !profile) co_return;
    // An outdated extension gets its status and a failed history entry without ever being marked
    // syncing.
    if (checkExtensionVersion(*profile)) {
        setStatus(target, Status::extensionOutdated(profile->version));
        record(SyncHistoryEntry(now(), target, Kind::failed, std::nullopt,
                                localized("The Quendral extension is out of date (%@)", profile->version)));
        co_return;
    }

    markSyncing(target);
    std::shared_ptr<RunnerOperations> runner = runnerOperations(makeRunner());
    if (std::optional<std::string> former = profile->renewedFrom) {
        // A renewed identity starts from what its former id had; without it
        // the run is a first sync anyway.
        async::OnWorker inheriting(services_.pool, services_.main,
                                   [runner, former = *former, target] { runner->inheritState(former, target); });
        // Errors from inheriting are swallowed; the sync below runs either way.
        try {
            co_await inheriting;
        } catch (...) {
        }
        if (self.isNull()) co_return;
    }
    async::OnWorker syncing(services_.pool, services_.main,
                            [runner, target, bookmarks = std::move(bookmarks), reference,
                             client = ExtensionProfileClient(hub(), profile->connection), consent,
                             twoWay = isTwoWay(target), date = now()]() mutable {
                                return runner->run(target, bookmarks, reference, client, consent, twoWay, date);
                            });
    std::optional<SyncResult> result;
    std::exception_ptr failure;
    try {
        result = co_await syncing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.isNull()) co_return;
    if (failure) {
        services_.log.error("Sync of " + target + " failed: " + errorDiagnostic(failure));
        if (!isTarget(target)) co_return;
        // The counters keep what the last finished run found.
        std::string message = errorMessage(failure);
        setStatus(target, Status::failed(message));
        record(SyncHistoryEntry(now(), target, Kind::failed, std::nullopt, message));
        co_return;
    }
    if (!isTarget(target)) co_return;
    updateState(target, [&](TargetState& state) {
        state.unsyncableBookmarks = result->unsyncableBookmarks;
        state.keptForNewContent = result->keptForNewContent;
        state.chromeOnlyCopies = result->chromeOnlyCopies;
    });
    recordOutcome(target, result->outcome);
}

void SyncCoordinator::markSyncing(const std::string& target) {
    // A pushed target is synced again in the second pass; what it showed
    // before the push is what counts.
    beforeSyncing_.try_emplace(target, state(target).status);
    setStatus(target, Status::syncing());
}

void SyncCoordinator::settleSyncing() {
    // The exchange empties the map. A target is restored only when it is still in states_ and
    // still shows syncing, so any status set since then is kept.
    for (const auto& [target, before] : std::exchange(beforeSyncing_, {})) {
        auto found = states_.find(target);
        if (found != states_.end() && found->second.status.as<Status::Syncing>() != nullptr) setStatus(target, before);
    }
}

void SyncCoordinator::recordOutcome(const std::string& target, const SyncOutcome& outcome) {
    Date date = now();
    if (const auto* applied = outcome.as<SyncOutcome::Applied>()) {
        setStatus(target, Status::synced(applied->summary, date));
        record(SyncHistoryEntry(date, target, Kind::applied, applied->summary));
        // The profiles report fresh counts.
        hub().pingAll();
    } else if (const auto* waiting = outcome.as<SyncOutcome::NeedsConfirmation>()) {
        setStatus(target, Status::needsConfirmation(waiting->request));
        record(SyncHistoryEntry(date, target, Kind::needsConfirmation, waiting->request.summary,
                                ConfirmationRequest::reasonName(waiting->request.reason)));
    } else if (const auto* standby = outcome.as<SyncOutcome::Standby>()) {
        setStatus(target, Status::standby(standby->writer));
        record(SyncHistoryEntry(date, target, Kind::standby, std::nullopt, standby->writer));
    } else {
        setStatus(target, Status::upToDate(date));
        record(SyncHistoryEntry(date, target, Kind::upToDate));
    }
}

// Waits until the profile has been connected for settleTime. With a settle time of 10 s, a profile
// connected 3 s ago waits 7 s and one connected 12 s ago waits none. A connectedAt 5 s ahead would
// give 15 s, which is capped to 10.
QCoro::Task<std::optional<ChromeHub::Profile>> SyncCoordinator::connectedProfile(std::string profileID) {
    QPointer<SyncCoordinator> self(this);
    const ChromeHub::Profile* found = hub().profile(profileID);
    if (found == nullptr) {
        setStatus(profileID, Status::offline());
        co_return std::nullopt;
    }
    ChromeHub::Profile profile = *found;
    // A connection time in the future never delays more than the settle time.
    Clock::Duration wait = std::min<Clock::Duration>(settleTime - (now() - profile.connectedAt), settleTime);
    if (wait <= Clock::Duration::zero()) co_return profile;

    // A cancelled sleep counts as a finished one.
    async::Sleep settling(services_.clock, services_.main, ClockKind::continuous, wait, runHandle());
    co_await settling;
    // After the wait the target may have been removed from the list; then it gets no status.
    if (self.isNull() || !isTarget(profileID)) co_return std::nullopt;
    found = hub().profile(profileID);
    // The profile is read again, since the one copied above may have reconnected under a new
    // connection.
    if (found == nullptr || found->connection != profile.connection) {
        // The new connection's own request brings the next run.
        setStatus(profileID, Status::offline());
        co_return std::nullopt;
    }
    co_return *found;
}

// Only a target in standby takes over. The takeOver consent waits in pendingConsents until
// requestSync hands it to the run it starts.
void SyncCoordinator::useThisMac(const std::string& profileID) {
    if (state(profileID).status.as<Status::Standby>() == nullptr) return;
    SyncConsent takeOver;
    takeOver.takeOver = true;
    pendingConsents[profileID] = takeOver;
    requestSync("use this Mac");
}

}  // namespace quendral
