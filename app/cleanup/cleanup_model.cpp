/*
 * Drives the Cleanup tab. find loads the reference, rebuilds the items and duplicate groups, keeps
 * broken rows and selections whose address did not change, and preselects later copies. checkLinks
 * starts runCheck, which searches first when needed and hands the web addresses to a LinkCheckRun
 * worker; its progress and end come back tagged with a run id, and any callback whose id no longer
 * matches checkRun_ is ignored, so stopping or replacing a check makes older answers harmless.
 * removeSelected has the coordinator remove the chosen items, searches again and reports the
 * outcome.
 */
#include "app/cleanup/cleanup_model.h"

#include <exception>
#include <unordered_set>
#include <utility>

#include "app/coordination/observable.h"
#include "app/ui/texts.h"
#include "core/cleanup/bookmark_cleanup.h"

namespace quendral {
namespace {

// A network failure rather than dead sites: enough answers, most of them
// saying no site could be found or reached.
bool looksLikeNetworkFailure(const LinkChecker::Results& answers) {
    std::size_t unreachable = 0;
    for (const auto& [address, status] : answers) {
        if (status.kind == LinkStatus::Kind::siteNotFound || status.kind == LinkStatus::Kind::cannotConnect) {
            ++unreachable;
        }
    }
    // For example, 12 answers with 7 unreachable gives true (14 > 12); 12 with 6 gives false (12
    // is not > 12); 9 answers, all unreachable, gives false because fewer than 10 came back.
    return answers.size() >= 10 && 2 * unreachable > answers.size();
}

// Whether both maps hold the id with the same address.
bool keepsAddress(const std::string& id, const TextMap<CleanupItem>& now, const TextMap<CleanupItem>& before) {
    auto current = now.find(id);
    auto previous = before.find(id);
    // An id missing from either map, or whose address changed, gives false, so earlier state about
    // that bookmark is dropped.
    return current != now.end() && previous != before.end() &&
           text::canonicallyEqual(current->second.url, previous->second.url);
}

}  // namespace

CleanupModel::CleanupModel(CleanupCoordinator& sync, LinkChecker checker, Executor& main, QObject* parent)
    : QObject(parent), sync_(sync), checker_(std::move(checker)), main_(main) {}

CleanupModel::~CleanupModel() {
    // Ask every thread to stop before waiting for any of them.
    if (checkTask_) checkTask_->thread->stop();
    for (Worker& worker : stopped_) worker.thread->stop();
    // These resets destroy the workers only after the loops above asked every thread to stop.
    checkTask_.reset();
    stopped_.clear();
}

std::string CleanupModel::untickKey(const CleanupItem& item) {
    // Because the key carries the address, an untick stops matching once the bookmark's address
    // changes.
    return item.id + "\n" + item.url;
}

QCoro::Task<> CleanupModel::find() {
    // A read or removal already under way makes this call do nothing.
    if (isReading_ || isRemoving_) co_return;
    // After each co_await the model may have been destroyed; self turns null then and the
    // coroutine stops without touching members.
    QPointer<CleanupModel> self(this);
    setReading(true);
    QCoro::Task<std::optional<CleanupCoordinator::LoadedReference>> loading = sync_.loadReference();
    std::optional<CleanupCoordinator::LoadedReference> loaded = co_await loading;
    if (self.isNull()) co_return;
    if (!loaded) {
        setMessage(ui::text("The reference can't be read now: check the menu.").toStdString());
        setReading(false);
        co_return;
    }

    // The previous items are kept so keepsAddress can judge which broken rows and selections carry
    // over to the rebuilt list.
    TextMap<CleanupItem> previous = std::move(items_);
    std::optional<std::string> mobileFolderID = sync_.lastReferenceMobileFolderID();
    // Also true on the first search, when no reference was set, so the clearing does no harm
    // there.
    if (reference_ != loaded->reference) {
        // What was found for another reference means nothing for this one.
        setBroken({});
        setLinksChecked(false);
        setNetworkSuspect(false);
        setSelection({});
        unticked_.clear();
    }
    setReference(loaded->reference);

    // order_ keeps the list order used by the link check and broken rows; items_ indexes the same
    // items by id.
    order_ = BookmarkCleanup::items(loaded->bookmarks, mobileFolderID);
    items_.clear();
    for (const CleanupItem& item : order_) items_.emplace(item.id, item);
    setDuplicates(BookmarkCleanup::duplicates(loaded->bookmarks, mobileFolderID));

    std::vector<BrokenLink> broken;
    for (const BrokenLink& row : broken_) {
        // A surviving row takes the freshly read item but keeps its earlier status.
        if (keepsAddress(row.item.id, items_, previous)) broken.push_back({items_.at(row.item.id), row.status});
    }
    setBroken(std::move(broken));

    IDSet selection;
    for (const Group& group : duplicates_) {
        // Index 0 is the copy that stays; later copies are preselected unless in the mobile folder
        // or unticked by the user. A group [A, B, C] with C unticked selects only B.
        for (std::size_t index = 1; index < group.size(); ++index) {
            const CleanupItem& copy = group[index];
            if (copy.place != CleanupItem::Place::mobile && !unticked_.contains(untickKey(copy))) {
                selection.insert(copy.id);
            }
        }
    }
    for (const std::string& id : selection_) {
        // Earlier manual ticks survive only while their bookmark keeps its address.
        if (keepsAddress(id, items_, previous)) selection.insert(id);
    }
    setSelection(std::move(selection));
    // searched_ lets runCheck skip its own search.
    setSearched(true);
    setReading(false);
}

void CleanupModel::setSelected(const CleanupItem& item, bool ticked) {
    IDSet selection = selection_;
    if (ticked) {
        selection.insert(item.id);
        unticked_.erase(untickKey(item));
    } else {
        selection.erase(item.id);
        unticked_.insert(untickKey(item));
    }
    setSelection(std::move(selection));
}

void CleanupModel::checkLinks() {
    // A check that is already running is left alone.
    if (checking_) return;
    QUuid run = QUuid::createUuid();
    checkRun_ = run;
    setChecking(Checking{0, 0});
    // The task is not awaited: runCheck carries a QPointer and the run id so it can tell whether
    // the model still exists and this check is still current.
    [[maybe_unused]] QCoro::Task<> started = runCheck(QPointer<CleanupModel>(this), run);
}

QCoro::Task<> CleanupModel::runCheck(QPointer<CleanupModel> self, QUuid run) {
    if (!self->searched_) {
        QCoro::Task<> search = self->find();
        co_await search;
        if (self.isNull()) co_return;
    }
    // During the search the check may have been stopped or replaced, or the search may have
    // failed; the checking state is cleared only if this run still owns it.
    if (self->checkRun_ != run || !self->searched_) {
        if (self->checkRun_ == run) self->setChecking(std::nullopt);
        co_return;
    }
    std::vector<std::string> addresses;
    std::unordered_set<std::string, CanonicalHash, CanonicalEqual> distinct;
    for (const CleanupItem& item : self->order_) {
        if (!LinkChecker::isWebAddress(item.url)) continue;
        addresses.push_back(item.url);
        // addresses keeps every occurrence while distinct counts each address once, so two
        // bookmarks with the same address add 2 to addresses and 1 to total.
        distinct.insert(item.url);
    }
    int total = static_cast<int>(distinct.size());
    self->setChecking(Checking{0, total});
    self->startWorker(run, std::move(addresses), total);
}

void CleanupModel::startWorker(QUuid run, std::vector<std::string> addresses, int total) {
    QPointer<CleanupModel> self(this);
    auto progress = [self, run, total](int answers) {
        if (!self.isNull()) self->reportProgress(run, answers, total);
    };
    auto finished = [self, run](LinkChecker::Results answers) {
        if (self.isNull()) return;
        // The worker is retired before the staleness test in finishCheck, so a stopped run's
        // worker is still released here.
        self->retire(run);
        self->finishCheck(std::move(answers), run);
    };
    checkTask_ = Worker{run, std::make_unique<LinkCheckRun>(checker_, std::move(addresses), main_, std::move(progress),
                                                            std::move(finished))};
}

void CleanupModel::reportProgress(QUuid run, int answers, int total) {
    // Progress from a stopped or replaced run is ignored.
    if (checkRun_ != run) return;
    setChecking(Checking{answers, total});
}

void CleanupModel::finishCheck(LinkChecker::Results answers, QUuid run) {
    // Answers from a stopped or replaced run are dropped; retire has already released its worker.
    if (checkRun_ != run) return;
    setChecking(std::nullopt);
    checkRun_.reset();
    setNetworkSuspect(looksLikeNetworkFailure(answers));
    std::vector<BrokenLink> broken;
    for (const CleanupItem& item : order_) {
        // Items sharing an address share one answer, and each such item becomes its own broken
        // row.
        auto answer = answers.find(item.url);
        if (answer != answers.end() && answer->second.isBroken()) broken.push_back({item, answer->second});
    }
    setBroken(std::move(broken));
    setLinksChecked(true);
}

void CleanupModel::retire(QUuid run) {
    // The finishing worker is either the current one or one moved to stopped_ by stopChecking.
    if (checkTask_ && checkTask_->run == run) {
        checkTask_.reset();
        return;
    }
    std::erase_if(stopped_, [run](const Worker& worker) { return worker.run == run; });
}

void CleanupModel::stopChecking() {
    // Clearing the run id makes this run's later progress and answers stale.
    checkRun_.reset();
    if (checkTask_) {
        checkTask_->thread->stop();
        // Its thread ends on its own; it is joined when its answers arrive.
        stopped_.push_back(std::move(*checkTask_));
        checkTask_.reset();
    }
    setChecking(std::nullopt);
}

QCoro::Task<> CleanupModel::removeSelected() {
    // Nothing selected, a removal running or no reference makes this a no-op.
    if (selection_.empty() || isRemoving_ || !reference_) co_return;
    QPointer<CleanupModel> self(this);
    TextMap<std::string> chosen;
    for (const std::string& id : selection_) {
        auto item = items_.find(id);
        // Selected ids no longer in the list are skipped; the rest map to the address the user
        // saw.
        if (item != items_.end()) chosen.emplace(item->second.id, item->second.url);
    }
    setRemoving(true);

    std::optional<int> removed;
    std::exception_ptr failure;
    try {
        QCoro::Task<int> removal = sync_.removeCleanupItems(std::move(chosen), *reference_);
        removed = co_await removal;
    } catch (...) {
        // The failure is kept so the list is still read again and its message shown afterwards.
        failure = std::current_exception();
    }
    if (self.isNull()) co_return;
    // Must come before find, which does nothing while isRemoving_ is set.
    setRemoving(false);
    QCoro::Task<> search = find();
    co_await search;
    if (self.isNull()) co_return;
    if (removed) {
        setMessage(ui::text("Removed %lld bookmarks from the reference. The other browsers follow at the next sync.",
                            {*removed})
                       .toStdString());
    } else {
        setMessage(SyncCoordinator::errorMessage(failure));
    }
}

void CleanupModel::setReference(std::optional<SyncReference> reference) {
    // Each setter assigns through assignIfChanged and emits its signal only when the value really
    // changed.
    if (assignIfChanged(reference_, std::move(reference))) emit referenceChanged();
}

void CleanupModel::setDuplicates(std::vector<Group> duplicates) {
    if (assignIfChanged(duplicates_, std::move(duplicates))) emit duplicatesChanged();
}

void CleanupModel::setBroken(std::vector<BrokenLink> broken) {
    if (assignIfChanged(broken_, std::move(broken))) emit brokenChanged();
}

void CleanupModel::setSearched(bool searched) {
    if (assignIfChanged(searched_, searched)) emit searchedChanged();
}

void CleanupModel::setReading(bool reading) {
    if (assignIfChanged(isReading_, reading)) emit isReadingChanged();
}

void CleanupModel::setChecking(std::optional<Checking> checking) {
    if (assignIfChanged(checking_, checking)) emit checkingChanged();
}

void CleanupModel::setLinksChecked(bool checked) {
    if (assignIfChanged(linksChecked_, checked)) emit linksCheckedChanged();
}

void CleanupModel::setNetworkSuspect(bool suspect) {
    if (assignIfChanged(networkSuspect_, suspect)) emit networkSuspectChanged();
}

void CleanupModel::setRemoving(bool removing) {
    if (assignIfChanged(isRemoving_, removing)) emit isRemovingChanged();
}

void CleanupModel::setMessage(std::string message) {
    if (assignIfChanged(message_, std::move(message))) emit messageChanged();
}

void CleanupModel::setSelection(IDSet selection) {
    if (assignIfChanged(selection_, std::move(selection))) emit selectionChanged();
}

}  // namespace quendral
