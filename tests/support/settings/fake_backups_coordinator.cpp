/*
 * Setters store plain values and emit changed. The coroutine operations record a Call, check that
 * the profile is connected, may wait in held_ until answerHeld, and then either rethrow failure or
 * write to a real BackupStore on folder_. Restore sets busy around its wait, so a held restore
 * stays busy until it is answered.
 */
#include "tests/support/settings/fake_backups_coordinator.h"

#include <utility>

#include "core/support/day_calendar.h"

namespace quendral::testing {

FakeBackupsCoordinator::FakeBackupsCoordinator(std::filesystem::path backupsFolder)
    : folder_(std::move(backupsFolder)) {}

FakeBackupsCoordinator::~FakeBackupsCoordinator() {
    // Held coroutines still read failure, currentTree and the answers when resumed, so they must
    // run while those members exist.
    answerHeld();
}

std::optional<std::string> FakeBackupsCoordinator::profileName(const std::string& profileID) const {
    auto found = names_.find(profileID);
    if (found == names_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> FakeBackupsCoordinator::browserName(const std::string& profileID) const {
    auto found = browsers_.find(profileID);
    if (found == browsers_.end()) return std::nullopt;
    return found->second;
}

void FakeBackupsCoordinator::checkConnected(const std::string& profileID) const {
    // Each operation records its call before this check, so a refused call still appears in calls.
    if (!connected.contains(profileID)) {
        throw SyncCoordinator::RestoreError(SyncCoordinator::RestoreError::Kind::notConnected);
    }
}

QCoro::Task<SyncSummary> FakeBackupsCoordinator::previewRestore(BackupItem item, std::string profileID) {
    calls.push_back({Call::Kind::preview, profileID, item.url, {}});
    checkConnected(profileID);
    // holdOperations is read here, so it decides whether this operation is held, whatever it is
    // set to afterwards.
    HeldCoroutines::Hold held = held_.holdIf(holdOperations);
    co_await held;
    // failure is read after the wait, so a test can set it while the operation is held.
    if (failure) std::rethrow_exception(failure);
    co_return previewAnswer;
}

QCoro::Task<SyncSummary> FakeBackupsCoordinator::restore(BackupItem item, std::string profileID) {
    calls.push_back({Call::Kind::restore, profileID, item.url, {}});
    checkConnected(profileID);
    // Busy is cleared before failure is rethrown, so a failed restore also ends not busy.
    setBusy(true);
    HeldCoroutines::Hold held = held_.holdIf(holdOperations);
    co_await held;
    setBusy(false);
    if (failure) std::rethrow_exception(failure);
    // The profile as it was, saved before the restore writes it.
    backupStore().save(currentTree, std::nullopt, profileID, nowValue, BackupRetention::standard(),
                       DayCalendar("UTC"));
    co_return restoreAnswer;
}

QCoro::Task<> FakeBackupsCoordinator::saveSnapshot(std::string profileID, std::string name) {
    calls.push_back({Call::Kind::snapshot, profileID, {}, name});
    checkConnected(profileID);
    HeldCoroutines::Hold held = held_.holdIf(holdOperations);
    co_await held;
    if (failure) std::rethrow_exception(failure);
    // The reference profile's own snapshot is saved without a reference tree.
    bool isReference = reference_ && reference_->profileID() == profileID;
    backupStore().saveSnapshot(currentTree, isReference ? std::nullopt : referenceTree, profileID, nowValue, name);
}

void FakeBackupsCoordinator::deleteSnapshot(const BackupItem& item) {
    calls.push_back({Call::Kind::deleteSnapshot, {}, item.url, {}});
    // Not a coroutine, so nothing is held and a failure throws at the call.
    if (failure) std::rethrow_exception(failure);
    backupStore().deleteSnapshot(item.url);
}

void FakeBackupsCoordinator::setReference(std::optional<SyncReference> reference) {
    reference_ = std::move(reference);
    emit changed();
}

void FakeBackupsCoordinator::setTargets(std::vector<std::string> targets) {
    targets_ = std::move(targets);
    emit changed();
}

void FakeBackupsCoordinator::setUnfinishedRestore(std::optional<std::string> profileID) {
    unfinishedRestore_ = std::move(profileID);
    emit changed();
}

void FakeBackupsCoordinator::setBusy(bool busy) {
    // An equal value returns early and emits nothing.
    if (busy_ == busy) return;
    busy_ = busy;
    emit changed();
}

void FakeBackupsCoordinator::setName(const std::string& profileID, std::string name) {
    names_[profileID] = std::move(name);
    emit changed();
}

void FakeBackupsCoordinator::setBrowser(const std::string& profileID, std::string browserName) {
    browsers_[profileID] = std::move(browserName);
    emit changed();
}

void FakeBackupsCoordinator::answerHeld() {
    held_.resumeAll();
}

}  // namespace quendral::testing
