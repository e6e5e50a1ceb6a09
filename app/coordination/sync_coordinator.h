#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "app/bridge/chrome_hub.h"
#include "app/coordination/runner_operations.h"
#include "app/coordination/task_handle.h"
#include "core/model/backup_store.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/mac_identity.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_reference.h"
#include "core/model/sync_state.h"
#include "core/planning/safety_limits.h"
#include "core/planning/sync_summary.h"
#include "core/running/confirmation_request.h"
#include "core/running/sync_consent.h"
#include "core/running/sync_history_store.h"
#include "core/support/dates.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/log.h"
#include "platform/notifier.h"
#include "platform/user_defaults.h"

namespace quendral {

// The application's one coordinator of syncing: the user's sync settings, the
// live state of every target, the history, and one sync at a time. Lives on
// the main thread and is used only there; views read its fields and hear of
// each change through the signal named after the field.
class SyncCoordinator : public QObject {
    Q_OBJECT

public:
    // A target's status as the views show it.
    struct Status {
        struct NeedsConfirmation {
            ConfirmationRequest request;
            friend bool operator==(const NeedsConfirmation&, const NeedsConfirmation&) = default;
        };
        struct UpToDate {
            Date date;
            friend bool operator==(const UpToDate&, const UpToDate&) = default;
        };
        struct Synced {
            SyncSummary summary;
            Date date;
            friend bool operator==(const Synced&, const Synced&) = default;
        };
        struct Failed {
            std::string message;  // the sentence for the user
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct ExtensionOutdated {
            std::string version;
            friend bool operator==(const ExtensionOutdated&, const ExtensionOutdated&) = default;
        };
        struct Standby {
            std::string writer;  // the name of the computer that writes
            friend bool operator==(const Standby&, const Standby&) = default;
        };
        struct Waiting {
            friend bool operator==(const Waiting&, const Waiting&) = default;
        };
        struct Offline {
            friend bool operator==(const Offline&, const Offline&) = default;
        };
        struct Syncing {
            friend bool operator==(const Syncing&, const Syncing&) = default;
        };

        std::variant<NeedsConfirmation, UpToDate, Synced, Failed, ExtensionOutdated, Standby, Waiting, Offline,
                     Syncing>
            value = Waiting{};

        static Status needsConfirmation(ConfirmationRequest request) { return {NeedsConfirmation{std::move(request)}}; }
        static Status upToDate(Date date) { return {UpToDate{date}}; }
        static Status synced(SyncSummary summary, Date date) { return {Synced{summary, date}}; }
        static Status failed(std::string message) { return {Failed{std::move(message)}}; }
        static Status extensionOutdated(std::string version) { return {ExtensionOutdated{std::move(version)}}; }
        static Status standby(std::string writer) { return {Standby{std::move(writer)}}; }
        static Status waiting() { return {Waiting{}}; }
        static Status offline() { return {Offline{}}; }
        static Status syncing() { return {Syncing{}}; }

        template <typename T>
        const T* as() const {
            return std::get_if<T>(&value);
        }

        friend bool operator==(const Status&, const Status&) = default;
    };

    // What the last load of the reference found.
    struct ReferenceStatus {
        enum class Kind { failed, notChosen, ready, needsSafari, offline };
        Kind kind = Kind::notChosen;
        std::string message;  // failed only

        static ReferenceStatus failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static ReferenceStatus notChosen() { return {Kind::notChosen, {}}; }
        static ReferenceStatus ready() { return {Kind::ready, {}}; }
        static ReferenceStatus needsSafari() { return {Kind::needsSafari, {}}; }
        static ReferenceStatus offline() { return {Kind::offline, {}}; }

        // As logged: the case name, and for failed the message: failed("...").
        std::string description() const;

        friend bool operator==(const ReferenceStatus&, const ReferenceStatus&) = default;
    };

    // The last push of a two-way target's own changes into the reference.
    struct SentToReference {
        SyncSummary summary;
        Date date;
        friend bool operator==(const SentToReference&, const SentToReference&) = default;
    };

    // One target's state; the default is waiting with nothing counted.
    struct TargetState {
        Status status;
        int unsyncableBookmarks = 0;
        int keptForNewContent = 0;
        int chromeOnlyCopies = 0;
        std::optional<SentToReference> sentToReference;
        friend bool operator==(const TargetState&, const TargetState&) = default;
    };

    // One listed backup of a profile; identified by `url`.
    struct BackupItem {
        std::filesystem::path url;
        Date date;
        bool hasSafari = false;
        std::optional<std::string> snapshotName;
        friend bool operator==(const BackupItem&, const BackupItem&) = default;
    };

    // Why a snapshot, preview or restore cannot go ahead, or why a restore
    // stopped halfway; what() is the sentence for the user.
    class RestoreError : public std::runtime_error {
    public:
        enum class Kind {
            notConnected,  // the profile's extension is not connected
            busy,          // a sync or a cleanup removal runs, and both would write the sync state
            unfinished,    // the restore failed after it began writing the profile; syncing is paused
        };
        explicit RestoreError(Kind kind);
        // An unfinished restore, stopped by `cause`.
        explicit RestoreError(std::exception_ptr cause);
        Kind kind;
    };

    // Why the chosen cleanup items cannot be removed; what() is the sentence
    // for the user.
    class CleanupError : public std::runtime_error {
    public:
        enum class Kind {
            referenceNotWritable,  // the list was made for Safari, which is never written
            referenceChanged,      // the reference is no longer the one the list was made for
            notConnected,          // the reference profile's extension is not connected
            busy,                  // a sync, a restore or another removal runs
        };
        explicit CleanupError(Kind kind);
        Kind kind;
    };

    // The reference's bookmarks and the reference they were read from.
    struct LoadedReference {
        SafariBookmarks bookmarks;
        SyncReference reference;
    };

    using Consents = std::map<std::string, SyncConsent>;
    // Reaches a runner built by makeRunner.
    using RunnerFactory = std::function<std::shared_ptr<RunnerOperations>(SyncRunner)>;
    // What a push toward the reference tells the run: the reference was
    // written; leave the target out of the second pass; or nothing.
    enum class PushAnswer { pushed, holdBack, nothing };
    using NotifyCallback = std::function<void(const std::string& key, const std::string& title, const std::string& body)>;
    using SafariLoader = std::function<std::optional<SafariBookmarks>()>;
    // One sync run, given the consents it took.
    using RunBody = std::function<QCoro::Task<>(Consents consents)>;

    // What the coordinator works with; all must outlive it.
    struct Services {
        ChromeHub& hub;
        Executor& main;
        Executor& pool;  // the shared worker pool for a run's core work
        Clock& clock;
        UserDefaults& defaults;
        Log& log;  // the "sync" category
        std::filesystem::path supportDirectory;
        // This computer's name; empty when unknown. ComputerName::current when not given.
        std::function<std::string()> computerName;
        // Gives the memory the process has freed back to the system, and
        // whether it could; run on the pool once the runs have stopped for a
        // quiet spell. Allocator::releaseFreeMemory when not given.
        std::function<bool()> releaseMemory{};
        // How long that quiet spell lasts; quietSpell when not given.
        std::optional<Clock::Duration> quietSpellLength{};
    };

    // The user-defaults keys.
    static constexpr std::string_view referenceKey = "syncReference";
    static constexpr std::string_view targetsKey = "syncTargets";
    static constexpr std::string_view olderTargetKey = "targetChromeProfile";
    static constexpr std::string_view twoWayTargetsKey = "twoWayTargets";
    static constexpr std::string_view perfectSyncKey = "perfectSync";
    static constexpr std::string_view safetyLevelKey = "safetyLevel";
    static constexpr std::string_view pausedUntilKey = "pausedUntil";
    static constexpr std::string_view unfinishedRestoreKey = "unfinishedRestore";
    static constexpr std::string_view macIDKey = "macID";
    static constexpr std::int64_t historyLimit = 500;
    // How long a profile that has just connected is left to settle before a
    // run asks it for anything.
    static constexpr std::chrono::seconds settleTime{5};
    // How long the application goes without a run before it gives the memory
    // the runs freed back. A burst of changes then reuses the same pages
    // instead of faulting them in again for every run; the purge's flushes
    // reach every core the pool ran on, and cost more the more cores there are.
    static constexpr std::chrono::seconds quietSpell{60};
    // A pause until the user resumes: stored as 4001-01-01T00:00:00Z, held as
    // the latest Date (which ends in 2262).
    static constexpr std::int64_t distantFutureSeconds = 64092211200;
    static Date distantFuture() { return Date::max(); }

    // Reads the settings and the history; saves nothing but the migration of
    // the older single-target setting, requests nothing, logs nothing.
    explicit SyncCoordinator(Services services, QObject* parent = nullptr);
    // Cancels its tasks; they end on a later turn without touching it.
    ~SyncCoordinator() override;
    SyncCoordinator(const SyncCoordinator&) = delete;
    SyncCoordinator& operator=(const SyncCoordinator&) = delete;

    // The observed fields.
    const std::optional<SyncReference>& reference() const { return reference_; }
    const std::vector<std::string>& targets() const { return targets_; }
    const ReferenceStatus& referenceStatus() const { return referenceStatus_; }
    const std::map<std::string, TargetState>& states() const { return states_; }
    const std::vector<std::string>& twoWayTargets() const { return twoWayTargets_; }
    bool perfectSync() const { return perfectSync_; }
    SafetyLevel safetyLevel() const { return safetyLevel_; }
    const std::optional<Date>& pausedUntil() const { return pausedUntil_; }
    // The profile of a restore that may have stopped halfway, also in an
    // earlier run of the application; syncing stays paused until resumed.
    const std::optional<std::string>& unfinishedRestore() const { return unfinishedRestore_; }
    const std::vector<SyncHistoryEntry>& history() const { return history_; }
    bool isBusy() const { return isBusy_; }
    // Two connected profiles had the same identity and both got a new one;
    // cleared when a non-empty target list is set. Not stored.
    bool duplicateNotice() const { return duplicateNotice_; }

    // The settings the views assign; an equal value changes nothing, a new one
    // is saved and requests a sync.
    void setReference(std::optional<SyncReference> reference);
    void setTargets(std::vector<std::string> targets);
    void setTwoWayTargets(std::vector<std::string> twoWayTargets);
    void setPerfectSync(bool perfectSync);
    void setSafetyLevel(SafetyLevel level);
    // Adds the id at the end (unless listed) or removes every occurrence.
    void setTwoWay(bool on, const std::string& profileID);

    // Listed as two-way while the reference is a browser profile; whether it
    // is a target plays no part.
    bool isTwoWay(std::string_view profileID) const;
    // The target's state, or the default one; stores nothing.
    TargetState state(std::string_view profileID) const;
    // The newest applied entry of the history.
    const SyncHistoryEntry* lastChange() const;

    // Asks for a sync; never runs it inside the caller. Logged always; dropped
    // while paused or restoring; marks one rerun while a run is under way or
    // freed memory is being given back.
    void requestSync(std::string_view reason);
    // The hub's bookmarks-changed callback.
    void profileChanged(const std::string& profileID);
    // The hub's duplicate-profile callback: the id leaves the targets and the
    // reference.
    void profileDuplicated(const std::string& profileID);
    // Until `until`, or until resumed when none.
    void pause(std::optional<Date> until);
    void resume();

    // This computer's identity for the writer markers: the stored id (a new
    // one when none or a malformed one is stored) and the computer's name.
    MacIdentity thisMac();

    // Reads the reference's bookmarks now and sets referenceStatus; nothing
    // when it cannot be read. Never throws.
    QCoro::Task<std::optional<LoadedReference>> loadReference();
    // Whether the profile's extension is older than its browser needs.
    bool checkExtensionVersion(const ChromeHub::Profile& profile) const;
    // Whether version `a` is older than `b`.
    static bool compareVersions(std::string_view a, std::string_view b);
    static std::vector<std::int64_t> versionParts(std::string_view version);
    // The one sentence the user sees for an error of a sync, a push or a
    // request to the extension.
    static std::string errorMessage(const std::exception& error);
    static std::string errorMessage(std::exception_ptr error);
    // The error for the log: its family, case and payload, not the sentence.
    static std::string errorDiagnostic(std::exception_ptr error);
    // Dates in the history's details: abbreviated date, short time, local.
    static std::string formatDate(Date date);

    // After a run: posts, through `notify`, what is worth telling of each target.
    void notifyNewStates();
    // The `notify` the application sets: posts through `notifier` under the one
    // identifier "status", so each notification replaces the one before.
    // `notifier` must outlive the callback.
    static NotifyCallback postingTo(Notifier& notifier);

    // The callbacks the application model sets.
    NotifyCallback notify = [](const std::string&, const std::string&, const std::string&) {};
    SafariLoader loadSafari = [] { return std::optional<SafariBookmarks>(); };
    // What the user allowed, taken by the next run. The views write entries.
    Consents pendingConsents;
    // The key of the last notification decided for each target.
    std::map<std::string, std::string> lastNotified;
    // The reference profile's mobile root found by the last load of the reference.
    std::optional<std::string> lastReferenceMobileFolderID;

    // ---- Removal of cleanup items ---------------------------------------------

    // Removes the chosen bookmarks (reference node id -> the address the list
    // showed) from the reference profile the list was made for, after a
    // backup of it; records the removal, approves it in the targets so they
    // follow without asking, and requests a "cleanup" sync. Returns how many
    // bookmarks were removed. Throws CleanupError before anything happens,
    // or the error that stopped the removal after what it did was recorded.
    QCoro::Task<int> removeCleanupItems(TextMap<std::string> chosen, SyncReference listReference);

    // ---- Backups, snapshots and restore ---------------------------------------

    // A named copy of the connected profile's bookmarks, with the reference's
    // when another profile or Safari is the reference and can be read.
    // Throws RestoreError, the tree request's ChromeRequestError or BackupError.
    QCoro::Task<> saveSnapshot(std::string profileID, std::string name);
    // What restoring the backup would change in the profile; changes nothing.
    // Throws RestoreError, the file's read or decoding error, the tree
    // request's error or the planning's SyncRunError.
    QCoro::Task<SyncSummary> previewRestore(BackupItem item, std::string profileID);
    // Makes the profile equal to the backup (a safety backup first), records
    // it and pauses syncing until resumed; returns what was carried out.
    // Refused while a sync or a cleanup removal runs. Throws RestoreError, or
    // the file's error or the runner's with no history entry and no pause; a
    // failure after the runner began writing the profile pauses syncing all
    // the same and is thrown as RestoreError unfinished. The profile is stored
    // as unfinishedRestore before the runner starts, and stays unless the
    // restore succeeds or fails before writing (a resume meanwhile ends the
    // pause, not the mark): a restore cut short by a crash or a quit leaves
    // syncing paused.
    QCoro::Task<SyncSummary> restore(BackupItem item, std::string profileID);
    // Deletes a named snapshot with its reference copy; an ordinary backup is
    // left alone. Throws BackupError.
    void deleteSnapshot(const BackupItem& item);
    // The backups folder every operation here uses.
    BackupStore backupStore() const;

    // For the operations built on the coordinator (the run, cleanup removal,
    // restore): the services, the history, statuses, and the busy flags.
    const Services& services() const { return services_; }
    ChromeHub& hub() const { return services_.hub; }
    Date now() const { return services_.clock.wallTime(); }
    const SyncHistoryStore& historyStore() const { return historyStore_; }
    // Records through the store; `history` becomes what the store returns.
    void record(const SyncHistoryEntry& entry);
    // Sets one target's status, creating its default entry when absent.
    void setStatus(const std::string& profileID, Status status);
    // Changes one target's entry, creating the default one when absent.
    void updateState(const std::string& profileID, const std::function<void(TargetState&)>& change);
    const std::optional<TaskHandle>& running() const { return running_; }
    bool rerunRequested() const { return rerunRequested_; }
    bool restoring() const { return restoring_; }
    // A restore or cleanup removal begins: requests are dropped until endRestore.
    void beginRestore();
    void endRestore();
    const std::optional<TaskHandle>& resumeTask() const { return resumeTask_; }

    // One run: the coordinator's own unless replaced (tests replace it).
    RunBody runBody;

    // ---- The sync task ----------------------------------------------------

    // A runner configured from the settings of this moment; every pass, push,
    // cleanup removal and restore builds its own.
    SyncRunner makeRunner();
    // How the coordinator reaches the runners it builds: the real runner
    // unless replaced (tests put a scripted one in its place).
    RunnerFactory runnerOperations = RunnerOperations::of;

    // Pushes a two-way target's own changes into the reference profile;
    // never throws. Its status, history and pings as the outcome says.
    QCoro::Task<PushAnswer> pushTowardReference(std::string target, std::string referenceProfile,
                                                SyncConsent consent);
    // One target's sync against the loaded reference; never throws.
    QCoro::Task<> syncTarget(std::string target, SafariBookmarks bookmarks, SyncReference reference,
                             SyncConsent consent);
    // The connected profile, after letting one that has just connected
    // settle; nothing when it is not connected (then offline), reconnected
    // meanwhile (offline) or no longer a target.
    QCoro::Task<std::optional<ChromeHub::Profile>> connectedProfile(std::string profileID);
    // The menu's "Use this Computer" for a target standing by: its next sync takes
    // over from the other computer. Anything else does nothing.
    void useThisMac(const std::string& profileID);

signals:
    void referenceChanged();
    void targetsChanged();
    void referenceStatusChanged();
    void statesChanged();
    void twoWayTargetsChanged();
    void perfectSyncChanged();
    void safetyLevelChanged();
    void pausedUntilChanged();
    void unfinishedRestoreChanged();
    void historyChanged();
    void isBusyChanged();
    void duplicateNoticeChanged();

private:
    void readSettings();
    void setReferenceStatus(ReferenceStatus status);
    void setStates(std::map<std::string, TargetState> states);
    void setPausedUntil(std::optional<Date> until);
    // Stored, or removed when none.
    void setUnfinishedRestore(std::optional<std::string> profileID);
    void setHistory(std::vector<SyncHistoryEntry> history);
    void setBusy(bool busy);
    void setDuplicateNotice(bool notice);
    void scheduleResume();

    // The task of one run, started on the next turn; then the run's tail.
    static QCoro::Task<> runTask(QPointer<SyncCoordinator> self, Consents consents);
    void finishRun();
    // (Re)starts the quiet spell after which freed memory is given back.
    void scheduleGiveBack();
    // Posts one release of freed memory to the pool and logs how long it took;
    // no run starts until it has ended.
    void giveBackMemory();
    // The coordinator's own run.
    QCoro::Task<> run(Consents consents);
    static QCoro::Task<> resumeAfter(QPointer<SyncCoordinator> self, Clock::Duration delay, TaskHandle handle);

    // The profile's tree, asked on the main thread; throws ChromeRequestError.
    QCoro::Task<ChromeBookmarks> fetchTree(ChromeHub::ConnectionID connection);
    // The connected profile for a backup operation; throws RestoreError.
    ChromeHub::Profile connectedForRestore(const std::string& profileID) const;

    // A target's push or sync begins: syncing, remembering what it showed before.
    void markSyncing(const std::string& target);
    // The run is over: a target it left syncing (the run ended early) shows
    // again what it showed before.
    void settleSyncing();
    // Records the outcome of a target's sync as its status and history.
    void recordOutcome(const std::string& target, const SyncOutcome& outcome);
    // The same for a push toward the reference; what the run does next.
    PushAnswer recordPushOutcome(const std::string& target, const TowardReferenceOutcome& outcome);
    bool isTarget(std::string_view profileID) const;
    // What the run waits on: cancelled with the run's task.
    TaskHandle runHandle() const { return running_.value_or(TaskHandle()); }

    // Whether the target's newest entry says its failure has repeated.
    bool failureRepeated(const std::string& profileID) const;
    // Logs the line about journal entries a load left out. The journal stays
    // until the next whole save, and every load meets it: told once.
    void noteJournalDrop(const std::string& line);

    Services services_;
    std::optional<SyncReference> reference_;
    std::vector<std::string> targets_;
    ReferenceStatus referenceStatus_;
    std::map<std::string, TargetState> states_;
    std::vector<std::string> twoWayTargets_;
    bool perfectSync_ = false;
    SafetyLevel safetyLevel_ = SafetyLevel::standard;
    std::optional<Date> pausedUntil_;
    std::optional<std::string> unfinishedRestore_;
    std::vector<SyncHistoryEntry> history_;
    bool isBusy_ = false;
    bool duplicateNotice_ = false;

    std::optional<TaskHandle> running_;
    bool rerunRequested_ = false;
    Timer quietTimer_;  // the quiet spell under way since the last run
    bool givingBack_ = false;
    std::map<std::string, Status> beforeSyncing_;  // of the run under way
    std::optional<TaskHandle> resumeTask_;
    bool restoring_ = false;
    // The profile a restore is writing; its mark outlasts a resume.
    std::optional<std::string> restoringProfile_;
    std::string lastJournalDrop_;
    SyncHistoryStore historyStore_;
};

}  // namespace quendral
