#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/settings/backups_coordinator.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "tests/support/common/held_coroutines.h"

namespace quendral::testing {

// The coordinator and hub as the Backups tab sees them, on plain fields and
// a real backups folder. Operations on a profile not in `connected` fail as
// the coordinator's do; a restore saves `currentTree` as a new backup first
// and a snapshot saves it under its name, with `referenceTree` unless the
// profile is the reference. Every operation is recorded, can be held until
// the test answers it, and ends with `failure` when one is set.
class FakeBackupsCoordinator final : public BackupsCoordinator {
    Q_OBJECT

public:
    struct Call {
        enum class Kind { preview, restore, snapshot, deleteSnapshot };
        Kind kind;
        std::string profileID;     // none for a deletion
        std::filesystem::path file;  // the backup; none for a snapshot
        std::string name;          // the snapshot's
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit FakeBackupsCoordinator(std::filesystem::path backupsFolder);
    // Answers every held operation first.
    ~FakeBackupsCoordinator() override;

    std::optional<SyncReference> reference() const override { return reference_; }
    std::vector<std::string> targets() const override { return targets_; }
    bool isBusy() const override { return busy_; }
    std::optional<std::string> unfinishedRestore() const override { return unfinishedRestore_; }
    std::optional<std::string> profileName(const std::string& profileID) const override;
    std::optional<std::string> browserName(const std::string& profileID) const override;
    BackupStore backupStore() const override { return BackupStore(folder_); }
    Date now() const override { return nowValue; }

    QCoro::Task<SyncSummary> previewRestore(BackupItem item, std::string profileID) override;
    QCoro::Task<SyncSummary> restore(BackupItem item, std::string profileID) override;
    QCoro::Task<> saveSnapshot(std::string profileID, std::string name) override;
    void deleteSnapshot(const BackupItem& item) override;

    // Each announces the change, as the coordinator and the hub do.
    void setReference(std::optional<SyncReference> reference);
    void setTargets(std::vector<std::string> targets);
    void setBusy(bool busy);
    void setUnfinishedRestore(std::optional<std::string> profileID);
    void setName(const std::string& profileID, std::string name);
    void setBrowser(const std::string& profileID, std::string browserName);

    // Ends every held operation.
    void answerHeld();
    std::size_t held() const { return held_.size(); }

    std::set<std::string> connected;
    SyncSummary previewAnswer;
    SyncSummary restoreAnswer;
    std::exception_ptr failure;  // thrown by every operation while set
    bool holdOperations = false;
    ChromeBookmarks currentTree;
    std::optional<SafariBookmarks> referenceTree;
    Date nowValue;
    std::vector<Call> calls;

private:
    // Throws as the coordinator does before anything happens.
    void checkConnected(const std::string& profileID) const;

    std::filesystem::path folder_;
    std::optional<SyncReference> reference_;
    std::vector<std::string> targets_;
    bool busy_ = false;
    std::optional<std::string> unfinishedRestore_;
    std::map<std::string, std::string> names_;
    std::map<std::string, std::string> browsers_;
    HeldCoroutines held_;
};

}  // namespace quendral::testing
