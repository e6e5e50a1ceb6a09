#include "app/coordination/sync_coordinator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/coordination/awaitables.h"

namespace quendral {

void SyncCoordinator::requestSync(std::string_view reason) {
    services_.log.notice("Sync requested: " + std::string(reason));
    if (pausedUntil_) {
        // A pause whose end has passed ends now; the resume asks for its own sync.
        if (*pausedUntil_ <= now()) resume();
        return;
    }
    if (restoring_) return;
    if (running_ || givingBack_) {
        rerunRequested_ = true;
        return;
    }
    quietTimer_.cancel();
    Consents consents = std::exchange(pendingConsents, {});
    setBusy(true);
    running_ = TaskHandle();
    async::startLater(services_.main, [self = QPointer<SyncCoordinator>(this), consents = std::move(consents)] {
        return runTask(self, consents);
    });
}

QCoro::Task<> SyncCoordinator::runTask(QPointer<SyncCoordinator> self, Consents consents) {
    if (self.isNull()) co_return;
    {
        QCoro::Task<> run = self->runBody(std::move(consents));
        co_await run;
    }  // the run's frame goes here, with what it loaded
    if (self.isNull()) co_return;
    self->finishRun();
}

void SyncCoordinator::finishRun() {
    settleSyncing();
    notifyNewStates();
    running_.reset();
    setBusy(false);
    scheduleGiveBack();
    if (std::exchange(rerunRequested_, false)) requestSync("something changed during the last sync");
}

void SyncCoordinator::scheduleGiveBack() {
    quietTimer_.cancel();
    quietTimer_ = services_.clock.schedule(ClockKind::awake, *services_.quietSpellLength,
                                           [self = QPointer<SyncCoordinator>(this)] {
                                               if (!self.isNull()) self->giveBackMemory();
                                           });
}

void SyncCoordinator::giveBackMemory() {
    // Everything the runs held has been freed by now: their work on the pool,
    // their results here and the replies the hub read for them. Without this
    // the allocator keeps the largest run's peak for good. On the pool: on a
    // large heap this takes a while, though threads allocating meanwhile wait
    // for no more than a short lock at a time. A run asked for meanwhile
    // waits for it, so that the purge never hands back pages a run is about
    // to fault in again.
    givingBack_ = true;
    services_.pool.post([release = services_.releaseMemory, &main = services_.main,
                         self = QPointer<SyncCoordinator>(this)] {
        auto start = std::chrono::steady_clock::now();
        bool gave = release();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        main.post([self, gave, took] {
            if (self.isNull()) return;
            self->givingBack_ = false;
            if (gave) {  // an allocator with no way to give back says nothing
                char text[64];
                std::snprintf(text, sizeof text, "Freed memory given back in %.1f ms", took.count());
                self->services_.log.write(Log::Level::info, text);
            }
            if (std::exchange(self->rerunRequested_, false)) {
                self->requestSync("asked for while freed memory was given back");
            }
        });
    });
}

void SyncCoordinator::profileChanged(const std::string& profileID) {
    if (reference_ && reference_->profileID() == profileID) {
        requestSync("reference profile changed");
    } else if (std::find(targets_.begin(), targets_.end(), profileID) != targets_.end() && isTwoWay(profileID)) {
        requestSync("two-way profile changed");
    }
}

void SyncCoordinator::profileDuplicated(const std::string& profileID) {
    bool isTarget = std::find(targets_.begin(), targets_.end(), profileID) != targets_.end();
    bool isReference = reference_ && reference_->profileID() == profileID;
    if (isTarget || isReference) {
        std::vector<std::string> remaining = targets_;
        std::erase(remaining, profileID);
        setTargets(std::move(remaining));
        if (isReference) setReference(std::nullopt);
    }
    // Last, so that the targets' change above does not clear it at once.
    setDuplicateNotice(true);
}

void SyncCoordinator::pause(std::optional<Date> until) {
    Date end = until.value_or(distantFuture());
    setPausedUntil(end);
    if (end == distantFuture()) {
        services_.defaults.setNumber(pausedUntilKey, static_cast<double>(distantFutureSeconds));
    } else {
        services_.defaults.setNumber(pausedUntilKey, std::chrono::duration<double>(end.time_since_epoch()).count());
    }
    record(SyncHistoryEntry(now(), std::nullopt, SyncHistoryEntry::Kind::paused, std::nullopt,
                            until ? std::optional<std::string>(formatDate(*until)) : std::nullopt));
    scheduleResume();
}

void SyncCoordinator::resume() {
    if (!pausedUntil_) return;
    setPausedUntil(std::nullopt);
    services_.defaults.remove(pausedUntilKey);
    // A restore under way keeps its mark until it ends: cut short by a crash
    // or a quit, it must still leave the next start paused.
    setUnfinishedRestore(restoringProfile_);
    // The handle stays: cancelling from inside the resume task itself is safe.
    if (resumeTask_) resumeTask_->cancel();
    record(SyncHistoryEntry(now(), std::nullopt, SyncHistoryEntry::Kind::resumed));
    requestSync("resumed");
}

void SyncCoordinator::scheduleResume() {
    if (resumeTask_) resumeTask_->cancel();
    if (!pausedUntil_ || *pausedUntil_ == distantFuture()) return;
    Clock::Duration delay = std::max(Clock::Duration::zero(), std::chrono::duration_cast<Clock::Duration>(*pausedUntil_ - now()));
    TaskHandle handle;
    resumeTask_ = handle;
    [[maybe_unused]] QCoro::Task<> started = resumeAfter(this, delay, handle);
}

QCoro::Task<> SyncCoordinator::resumeAfter(QPointer<SyncCoordinator> self, Clock::Duration delay, TaskHandle handle) {
    const Services& services = self->services_;
    Clock& clock = services.clock;
    Executor& main = services.main;
    async::Sleep sleep(clock, main, ClockKind::continuous, delay, handle);
    co_await sleep;
    if (handle.isCancelled() || self.isNull()) co_return;
    self->resume();
}

}  // namespace quendral
