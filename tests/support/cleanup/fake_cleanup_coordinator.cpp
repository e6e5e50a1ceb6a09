/*
 * Stands in for the cleanup coordinator. The setters emit their change signal only when the value
 * really changes. Loads and removals can wait in HeldCoroutines until the test answers them, and
 * the destructor releases any that are still waiting.
 */
#include "tests/support/cleanup/fake_cleanup_coordinator.h"

#include <utility>

namespace quendral::testing {

FakeCleanupCoordinator::~FakeCleanupCoordinator() {
    answerLoads();
    answerRemovals();
}

void FakeCleanupCoordinator::setReference(std::optional<SyncReference> reference) {
    if (reference_ == reference) return;
    reference_ = std::move(reference);
    emit referenceChanged();
}

void FakeCleanupCoordinator::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit isBusyChanged();
}

QCoro::Task<std::optional<CleanupCoordinator::LoadedReference>> FakeCleanupCoordinator::loadReference() {
    ++loads;
    HeldCoroutines::Hold held = heldLoads_.holdIf(holdLoads);
    co_await held;
    // The fields are read after resuming, so changes made while the call was held take effect.
    if (!reference_ || !bookmarks) co_return std::nullopt;
    // The mobile folder id is reported only for references that are not Safari.
    lastMobileFolderID_ = reference_->isSafari() ? std::nullopt : mobileFolderID;
    co_return LoadedReference{*bookmarks, *reference_};
}

QCoro::Task<int> FakeCleanupCoordinator::removeCleanupItems(TextMap<std::string> chosen,
                                                            SyncReference listReference) {
    // Recorded before holding, so the test can see the call while it waits.
    removals.push_back({std::move(chosen), std::move(listReference)});
    HeldCoroutines::Hold held = heldRemovals_.holdIf(holdRemovals);
    co_await held;
    // A stored exception is rethrown into the awaiting caller; otherwise the stored count is
    // returned.
    if (const std::exception_ptr* error = std::get_if<std::exception_ptr>(&removalAnswer)) {
        std::rethrow_exception(*error);
    }
    co_return std::get<int>(removalAnswer);
}

void FakeCleanupCoordinator::answerLoads() {
    heldLoads_.resumeAll();
}

void FakeCleanupCoordinator::answerRemovals() {
    heldRemovals_.resumeAll();
}

}  // namespace quendral::testing
