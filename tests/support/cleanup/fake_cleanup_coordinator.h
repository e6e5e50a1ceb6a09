#pragma once

#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/cleanup/cleanup_coordinator.h"
#include "core/model/safari_bookmarks.h"
#include "tests/support/common/held_coroutines.h"

namespace quendral::testing {

// A coordinator for the cleanup on plain fields. A load reads `bookmarks` as
// the tree of the current reference; a removal is recorded and answered with
// `removalAnswer`. Loads and removals can be held until the test answers
// them, so a test sees the model while it waits. Held calls still open when
// the fake goes are answered then.
class FakeCleanupCoordinator final : public CleanupCoordinator {
    Q_OBJECT

public:
    struct Removal {
        TextMap<std::string> chosen;
        SyncReference reference;
    };

    ~FakeCleanupCoordinator() override;

    std::optional<SyncReference> reference() const override { return reference_; }
    bool isBusy() const override { return busy_; }
    void setReference(std::optional<SyncReference> reference);
    void setBusy(bool busy);

    QCoro::Task<std::optional<LoadedReference>> loadReference() override;
    std::optional<std::string> lastReferenceMobileFolderID() const override { return lastMobileFolderID_; }
    QCoro::Task<int> removeCleanupItems(TextMap<std::string> chosen, SyncReference listReference) override;

    // Ends every held load with what the fields say now.
    void answerLoads();
    // Ends every held removal with `removalAnswer`.
    void answerRemovals();
    std::size_t heldLoads() const { return heldLoads_.size(); }
    std::size_t heldRemovals() const { return heldRemovals_.size(); }

    // The reference's tree; none: it cannot be read now.
    std::optional<SafariBookmarks> bookmarks;
    std::optional<std::string> mobileFolderID;
    bool holdLoads = false;
    int loads = 0;

    // The number removed, or the error thrown.
    std::variant<int, std::exception_ptr> removalAnswer = 0;
    bool holdRemovals = false;
    std::vector<Removal> removals;

private:
    std::optional<SyncReference> reference_;
    bool busy_ = false;
    std::optional<std::string> lastMobileFolderID_;
    HeldCoroutines heldLoads_;
    HeldCoroutines heldRemovals_;
};

}  // namespace quendral::testing
