#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include "app/cleanup/cleanup_coordinator.h"
#include "app/cleanup/link_check_run.h"
#include "core/cleanup/cleanup_item.h"
#include "core/cleanup/link_checker.h"
#include "core/cleanup/link_status.h"
#include "core/model/sync_reference.h"
#include "core/model/sync_state.h"
#include "core/support/text_key.h"
#include "platform/executor.h"

namespace quendral {

// The model behind the Cleanup tab: finds the reference's bookmarks saved
// more than once, checks its links, keeps which rows the user ticked, and
// removes the ticked bookmarks through the coordinator. One for the life of
// the application; lives on the main thread and is used only there. Views
// read its fields and hear of each change through the signal named after the
// field.
class CleanupModel : public QObject {
    Q_OBJECT

public:
    // One row of the broken-links list.
    struct BrokenLink {
        CleanupItem item;
        LinkStatus status;
        friend bool operator==(const BrokenLink&, const BrokenLink&) = default;
    };

    // A link check under way: answers so far, distinct addresses to check.
    struct Checking {
        int done = 0;
        int total = 0;
        friend bool operator==(const Checking&, const Checking&) = default;
    };

    using Group = std::vector<CleanupItem>;
    using IDSet = std::set<std::string, CanonicalLess>;

    // `sync` and `main` (the main thread, where the link check posts its
    // progress and answers) must outlive the model.
    CleanupModel(CleanupCoordinator& sync, LinkChecker checker, Executor& main, QObject* parent = nullptr);
    // Stops a link check under way and waits for its thread.
    ~CleanupModel() override;
    CleanupModel(const CleanupModel&) = delete;
    CleanupModel& operator=(const CleanupModel&) = delete;

    // The observed fields.
    // The reference the lists were built from.
    const std::optional<SyncReference>& reference() const { return reference_; }
    const std::vector<Group>& duplicates() const { return duplicates_; }
    // In the reference's walk order.
    const std::vector<BrokenLink>& broken() const { return broken_; }
    // A search has succeeded at least once.
    bool searched() const { return searched_; }
    bool isReading() const { return isReading_; }
    const std::optional<Checking>& checking() const { return checking_; }
    // A link check has finished for the current reference.
    bool linksChecked() const { return linksChecked_; }
    // The last finished check looks like the network was down.
    bool networkSuspect() const { return networkSuspect_; }
    bool isRemoving() const { return isRemoving_; }
    // The last outcome, for the user; never cleared.
    const std::optional<std::string>& message() const { return message_; }
    // The ids of the ticked items.
    const IDSet& selection() const { return selection_; }

    CleanupCoordinator& sync() const { return sync_; }

    // Reads the reference and builds the lists again: groups with their
    // default ticks, broken rows and ticks kept while their bookmark keeps its
    // id and address. Does nothing while reading or removing.
    QCoro::Task<> find();
    // Ticks or unticks one row; an untick lasts while the bookmark keeps its
    // id and address.
    void setSelected(const CleanupItem& item, bool ticked);
    // Starts a link check of the reference's web addresses (searching first
    // when never searched). Does nothing while one runs.
    void checkLinks();
    // Ends the check under way; what an earlier check found stays.
    void stopChecking();
    // Removes the ticked bookmarks from the reference through the coordinator,
    // searches again, then tells the outcome in `message`.
    QCoro::Task<> removeSelected();

    // Threads of link checks not yet joined: the one under way and stopped
    // ones whose requests are still ending.
    int checkThreads() const { return (checkTask_ ? 1 : 0) + static_cast<int>(stopped_.size()); }

    // The key under which an untick is remembered: the id, a line feed, the address.
    static std::string untickKey(const CleanupItem& item);

signals:
    void referenceChanged();
    void duplicatesChanged();
    void brokenChanged();
    void searchedChanged();
    void isReadingChanged();
    void checkingChanged();
    void linksCheckedChanged();
    void networkSuspectChanged();
    void isRemovingChanged();
    void messageChanged();
    void selectionChanged();

private:
    static QCoro::Task<> runCheck(QPointer<CleanupModel> self, QUuid run);
    void startWorker(QUuid run, std::vector<std::string> addresses, int total);
    void reportProgress(QUuid run, int answers, int total);
    void finishCheck(LinkChecker::Results answers, QUuid run);
    // Joins the finished thread of `run`.
    void retire(QUuid run);

    void setReference(std::optional<SyncReference> reference);
    void setDuplicates(std::vector<Group> duplicates);
    void setBroken(std::vector<BrokenLink> broken);
    void setSearched(bool searched);
    void setReading(bool reading);
    void setChecking(std::optional<Checking> checking);
    void setLinksChecked(bool checked);
    void setNetworkSuspect(bool suspect);
    void setRemoving(bool removing);
    void setMessage(std::string message);
    void setSelection(IDSet selection);

    std::optional<SyncReference> reference_;
    std::vector<Group> duplicates_;
    std::vector<BrokenLink> broken_;
    bool searched_ = false;
    bool isReading_ = false;
    std::optional<Checking> checking_;
    bool linksChecked_ = false;
    bool networkSuspect_ = false;
    bool isRemoving_ = false;
    std::optional<std::string> message_;
    IDSet selection_;

    CleanupCoordinator& sync_;
    LinkChecker checker_;
    Executor& main_;
    // The items of the last search by id (the first in walk order wins), and
    // in walk order.
    TextMap<CleanupItem> items_;
    std::vector<CleanupItem> order_;
    std::set<std::string, CanonicalLess> unticked_;
    // The thread of the check under way, and those stopped but not yet ended.
    struct Worker {
        QUuid run;
        std::unique_ptr<LinkCheckRun> thread;
    };
    std::optional<Worker> checkTask_;
    std::vector<Worker> stopped_;
    // The one check whose progress and answers may still be applied.
    std::optional<QUuid> checkRun_;
};

}  // namespace quendral
