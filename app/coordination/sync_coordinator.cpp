/*
 * Holds the sync settings and observable state: targets, reference, two-way targets, safety level,
 * pause, per-target states, history and the busy flag. Settings are persisted to UserDefaults, and
 * each change is signalled only when the value really differs, through assignIfChanged. The
 * constructor completes the services and then reads the stored settings, including a migration
 * from a single-target setting. Each settings setter stores, signals, then calls requestSync with
 * a reason; setReference cascades into setTargets, the reference status and the per-target states.
 * State setters change a copy and assign it back, so the comparison decides the signal.
 */
#include "app/coordination/sync_coordinator.h"

#include <algorithm>
#include <cmath>

#include "app/coordination/observable.h"
#include "platform/allocator.h"
#include "platform/computer_name.h"

namespace quendral {
namespace {

// A string_view compares with each std::string without copying it.
bool contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Keeps the order and any duplicates of `list`; e.g. list {a, b, c} with allowed {c, a} gives {a,
// c}.
std::vector<std::string> keepingOnly(const std::vector<std::string>& list, const std::vector<std::string>& allowed) {
    std::vector<std::string> kept;
    for (const std::string& id : list) {
        if (contains(allowed, id)) kept.push_back(id);
    }
    return kept;
}

// A stored pause end. Dates past what a Date holds (the pause until resumed
// is stored as the year 4001) read as the distant future.
std::optional<Date> pauseEnd(double seconds) {
    // NaN compares false with every limit below, so without this test it would fall through to the
    // final cast.
    if (std::isnan(seconds)) return std::nullopt;
    using Seconds = std::chrono::duration<double>;
    constexpr double limit = static_cast<double>(SyncCoordinator::distantFutureSeconds);
    // Values at or beyond distantFutureSeconds, or too large for Date's duration, become
    // distantFuture() instead of overflowing the integral cast.
    if (seconds >= limit || Seconds(seconds) >= std::chrono::duration_cast<Seconds>(Date::max().time_since_epoch())) {
        return SyncCoordinator::distantFuture();
    }
    // Very negative values clamp to Date::min for the same reason.
    if (Seconds(seconds) <= std::chrono::duration_cast<Seconds>(Date::min().time_since_epoch())) return Date::min();
    // duration_cast from double truncates any fraction finer than Date's tick.
    return Date{std::chrono::duration_cast<Date::duration>(Seconds(seconds))};
}

}  // namespace

// The text logged by setReferenceStatus; a failure message is put between quotes as it is, without
// escaping.
std::string SyncCoordinator::ReferenceStatus::description() const {
    switch (kind) {
    case Kind::failed: return "failed(\"" + message + "\")";
    case Kind::notChosen: return "notChosen";
    case Kind::ready: return "ready";
    case Kind::needsSafari: return "needsSafari";
    case Kind::offline: return "offline";
    }
    // Reached only for a value outside the enum, so the function never ends without a return.
    return {};
}

SyncCoordinator::SyncCoordinator(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      historyStore_(services_.supportDirectory / "history.json", historyLimit) {
    // Services left unset fall back to the real implementations, so tests replace only what they
    // need.
    if (!services_.computerName) services_.computerName = ComputerName::current;
    if (!services_.releaseMemory) services_.releaseMemory = Allocator::releaseFreeMemory;
    if (!services_.quietSpellLength) services_.quietSpellLength = quietSpell;
    // runBody is the run step as a replaceable function; by default it calls run with the
    // consents.
    runBody = [this](Consents consents) { return run(std::move(consents)); };
    // Runs after the services are complete, because reading the pause compares with now().
    readSettings();
}

SyncCoordinator::~SyncCoordinator() {
    // Cancels any run, any pending resume and the quiet timer before the coordinator goes away.
    if (running_) running_->cancel();
    if (resumeTask_) resumeTask_->cancel();
    quietTimer_.cancel();
}

void SyncCoordinator::readSettings() {
    UserDefaults& defaults = services_.defaults;
    // The presence of the target list marks the current settings format; only in that case is the
    // stored reference read.
    if (std::optional<std::vector<std::string>> stored = defaults.stringList(targetsKey)) {
        targets_ = std::move(*stored);
        if (std::optional<std::string> raw = defaults.string(referenceKey)) reference_ = SyncReference::fromRawValue(*raw);
    } else {
        // The older single-target setting: a Safari reference and one target.
        std::optional<std::string> older = defaults.string(olderTargetKey);
        if (older) {
            targets_ = {*older};
            reference_ = SyncReference::safari();
        }
        // Filled in for want of the setting: a file repaired meanwhile keeps its own.
        defaults.fillIn([&] {
            defaults.setStringList(targetsKey, targets_);
            // The migrated reference is stored in raw form; with no older setting, any stored
            // reference is removed.
            if (older) {
                defaults.setString(referenceKey, SyncReference::safari().rawValue());
            } else {
                defaults.remove(referenceKey);
            }
        });
    }
    // Two-way entries for profiles that are no longer targets are dropped on reading, without
    // rewriting the stored list.
    twoWayTargets_ = keepingOnly(defaults.stringList(twoWayTargetsKey).value_or(std::vector<std::string>{}), targets_);
    // At start the status is only ever ready or notChosen.
    referenceStatus_ = reference_ ? ReferenceStatus::ready() : ReferenceStatus::notChosen();
    perfectSync_ = defaults.boolean(perfectSyncKey).value_or(false);
    // A missing or unrecognized stored level falls back to standard.
    safetyLevel_ = SafetyLevels::fromRawValue(defaults.string(safetyLevelKey).value_or("")).value_or(SafetyLevel::standard);
    history_ = historyStore_.load();
    if (std::optional<double> stored = defaults.number(pausedUntilKey)) {
        // A pause that ended while the application was not running ends
        // quietly; the stored value stays until the next pause or resume.
        std::optional<Date> end = pauseEnd(*stored);
        if (end && *end > now()) pausedUntil_ = end;
    }
    // A restore cut short may have left its profile half restored: nothing
    // syncs until the user has looked at it.
    unfinishedRestore_ = defaults.string(unfinishedRestoreKey);
    if (unfinishedRestore_) pausedUntil_ = distantFuture();
    scheduleResume();
}

// An equal reference changes, stores, signals and syncs nothing.
void SyncCoordinator::setReference(std::optional<SyncReference> reference) {
    if (reference_ == reference) return;
    reference_ = reference;
    if (reference) {
        services_.defaults.setString(referenceKey, reference->rawValue());
    } else {
        services_.defaults.remove(referenceKey);
    }
    emit referenceChanged();
    // A profile used as the reference cannot also be a target, so its ID leaves the targets;
    // setTargets in turn prunes states, two-way targets and consents and requests its own sync.
    if (std::optional<std::string> id = reference ? reference->profileID() : std::nullopt) {
        std::vector<std::string> remaining = targets_;
        std::erase(remaining, *id);
        setTargets(std::move(remaining));
    }
    setReferenceStatus(reference ? ReferenceStatus::ready() : ReferenceStatus::notChosen());
    // Every remaining target's state is reset to the default, because its results were against the
    // old reference.
    std::map<std::string, TargetState> states = states_;
    for (const std::string& target : targets_) states[target] = TargetState{};
    setStates(std::move(states));
    // Consents given under the old reference are dropped.
    pendingConsents.clear();
    requestSync("reference changed");
}

void SyncCoordinator::setTargets(std::vector<std::string> targets) {
    if (targets_ == targets) return;
    targets_ = std::move(targets);
    services_.defaults.setStringList(targetsKey, targets_);
    emit targetsChanged();
    // A non-empty target list clears the duplicate notice; an empty one leaves it as it is.
    if (!targets_.empty()) setDuplicateNotice(false);
    std::map<std::string, TargetState> states = states_;
    // Removed profiles lose their states, two-way entries and pending consents; e.g. targets {a,
    // b} becoming {b} drops a from all three.
    std::erase_if(states, [this](const auto& entry) { return !contains(targets_, entry.first); });
    setStates(std::move(states));
    setTwoWayTargets(keepingOnly(twoWayTargets_, targets_));
    std::erase_if(pendingConsents, [this](const auto& entry) { return !contains(targets_, entry.first); });
    requestSync("targets changed");
}

void SyncCoordinator::setTwoWayTargets(std::vector<std::string> twoWayTargets) {
    if (twoWayTargets_ == twoWayTargets) return;
    twoWayTargets_ = std::move(twoWayTargets);
    services_.defaults.setStringList(twoWayTargetsKey, twoWayTargets_);
    emit twoWayTargetsChanged();
    requestSync("two-way changed");
}

// Adding an ID already present returns at once; removing an absent one yields an unchanged list,
// which setTwoWayTargets ignores.
void SyncCoordinator::setTwoWay(bool on, const std::string& profileID) {
    std::vector<std::string> twoWay = twoWayTargets_;
    if (on) {
        if (contains(twoWay, profileID)) return;
        twoWay.push_back(profileID);
    } else {
        std::erase(twoWay, profileID);
    }
    setTwoWayTargets(std::move(twoWay));
}

void SyncCoordinator::setPerfectSync(bool perfectSync) {
    if (perfectSync_ == perfectSync) return;
    perfectSync_ = perfectSync;
    services_.defaults.setBoolean(perfectSyncKey, perfectSync);
    emit perfectSyncChanged();
    requestSync("perfect sync changed");
}

void SyncCoordinator::setSafetyLevel(SafetyLevel level) {
    if (safetyLevel_ == level) return;
    safetyLevel_ = level;
    services_.defaults.setString(safetyLevelKey, SafetyLevels::rawValue(level));
    emit safetyLevelChanged();
    requestSync("safety level changed");
}

// Two-way counts only with a reference whose isSafari() is false, and only for profiles in
// twoWayTargets_.
bool SyncCoordinator::isTwoWay(std::string_view profileID) const {
    return reference_ && !reference_->isSafari() && contains(twoWayTargets_, profileID);
}

// An unknown profile reads as a default TargetState, without inserting one.
SyncCoordinator::TargetState SyncCoordinator::state(std::string_view profileID) const {
    auto found = states_.find(std::string(profileID));
    return found == states_.end() ? TargetState{} : found->second;
}

// Searches from the newest end, so the most recent applied entry is returned, or nullptr when none
// exists; the pointer goes into history_ and is invalid once the history is replaced.
const SyncHistoryEntry* SyncCoordinator::lastChange() const {
    auto found = std::find_if(history_.rbegin(), history_.rend(),
                              [](const SyncHistoryEntry& entry) { return entry.kind == SyncHistoryEntry::Kind::applied; });
    return found == history_.rend() ? nullptr : &*found;
}

// The store returns the whole history after recording, which replaces history_ and signals if it
// differs.
void SyncCoordinator::record(const SyncHistoryEntry& entry) {
    setHistory(historyStore_.record(entry));
}

void SyncCoordinator::setStatus(const std::string& profileID, Status status) {
    updateState(profileID, [&](TargetState& state) { state.status = std::move(status); });
}

// Works on a copy so setStates can compare the old and new maps; operator[] creates a default
// state for a profile not yet present.
void SyncCoordinator::updateState(const std::string& profileID, const std::function<void(TargetState&)>& change) {
    std::map<std::string, TargetState> states = states_;
    change(states[profileID]);
    setStates(std::move(states));
}

// Busy stays on while restoring; endRestore leaves it on only if a run is still under way.
void SyncCoordinator::beginRestore() {
    restoring_ = true;
    setBusy(true);
}

void SyncCoordinator::endRestore() {
    restoring_ = false;
    setBusy(running_.has_value());
}

void SyncCoordinator::setReferenceStatus(ReferenceStatus status) {
    if (!assignIfChanged(referenceStatus_, std::move(status))) return;
    // Each real change of status is logged before it is signalled.
    services_.log.notice("Reference: " + referenceStatus_.description());
    emit referenceStatusChanged();
}

void SyncCoordinator::setStates(std::map<std::string, TargetState> states) {
    if (assignIfChanged(states_, std::move(states))) emit statesChanged();
}

void SyncCoordinator::setPausedUntil(std::optional<Date> until) {
    if (assignIfChanged(pausedUntil_, until)) emit pausedUntilChanged();
}

// Stored while set and removed when cleared, so readSettings pauses syncing on the next start
// until the restore is cleared.
void SyncCoordinator::setUnfinishedRestore(std::optional<std::string> profileID) {
    if (!assignIfChanged(unfinishedRestore_, profileID)) return;
    if (unfinishedRestore_) {
        services_.defaults.setString(unfinishedRestoreKey, *unfinishedRestore_);
    } else {
        services_.defaults.remove(unfinishedRestoreKey);
    }
    emit unfinishedRestoreChanged();
}

void SyncCoordinator::setHistory(std::vector<SyncHistoryEntry> history) {
    if (assignIfChanged(history_, std::move(history))) emit historyChanged();
}

void SyncCoordinator::setBusy(bool busy) {
    if (assignIfChanged(isBusy_, busy)) emit isBusyChanged();
}

void SyncCoordinator::setDuplicateNotice(bool notice) {
    if (assignIfChanged(duplicateNotice_, notice)) emit duplicateNoticeChanged();
}

}  // namespace quendral
