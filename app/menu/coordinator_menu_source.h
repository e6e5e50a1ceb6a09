#pragma once

#include "app/menu/menu_model.h"

namespace quendral {

// What the menu window reads, taken from the application's coordinator; it
// tells the window whenever a field the window shows changes.
class CoordinatorMenuSource final : public MenuSource {
    Q_OBJECT

public:
    // The coordinator must outlive the source.
    explicit CoordinatorMenuSource(const SyncCoordinator& coordinator, QObject* parent = nullptr);

    std::optional<Date> pausedUntil() const override { return coordinator_.pausedUntil(); }
    bool restoreUnfinished() const override { return coordinator_.unfinishedRestore().has_value(); }
    std::optional<SyncHistoryEntry> lastChange() const override;
    std::vector<std::string> targets() const override { return coordinator_.targets(); }
    std::optional<SyncReference> reference() const override { return coordinator_.reference(); }
    bool isBusy() const override { return coordinator_.isBusy(); }
    SyncCoordinator::TargetState state(const std::string& profileID) const override {
        return coordinator_.state(profileID);
    }

private:
    const SyncCoordinator& coordinator_;
};

}  // namespace quendral
