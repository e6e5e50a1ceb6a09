/*
 * Builds the Sync Log window over a coordinator testbed whose history file holds a day of sample
 * entries, or no history file when `empty` is set. The history is written before the coordinator
 * starts, so it is already on disk at start-up. The view then gets the coordinator, the fake save
 * dialog and alerts, and fixed wording.
 */
#include "tests/support/gallery/sync_log.h"

#include "app/menu/history_view.h"
#include "tests/support/coordination/coordinator_testbed.h"
#include "tests/support/coordination/history_file.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

using Kind = SyncHistoryEntry::Kind;

std::vector<SyncHistoryEntry> aDay() {
    // One up-to-date entry stands for the repeated check: repeats is 4 and lastDate is later than
    // its own time, instead of four separate entries.
    SyncHistoryEntry checks = historyEntry("2025-03-14T08:30:00Z", Kind::upToDate);
    checks.repeats = 4;
    checks.lastDate = at("2025-03-14T09:45:00Z");
    return {
        historyEntry("2025-03-14T08:02:00Z", Kind::needsConfirmation, SyncSummary{0, 0, 0, 120}, "largeRemoval"),
        historyEntry("2025-03-14T08:10:00Z", Kind::applied, SyncSummary{0, 0, 0, 120}),
        checks,
        historyEntry("2025-03-14T10:02:00Z", Kind::failed, std::nullopt,
              "The profile didn't answer in time: open its browser and try again."),
        historyEntry("2025-03-14T10:20:00Z", Kind::applied, SyncSummary{2, 1, 0, 0}, "towardReference"),
        historyEntry("2025-03-14T11:00:00Z", Kind::paused, std::nullopt, "Mar 14, 2025, 12:00 PM"),
        historyEntry("2025-03-14T12:00:00Z", Kind::resumed),
        historyEntry("2025-03-14T12:01:00Z", Kind::applied, SyncSummary{3, 1, 2, 0}),
    };
}

struct SyncLogFakes {
    CoordinatorTestbed bed;
    FakeViewEnvironment environment;
};

}  // namespace

SceneView syncLog(bool empty) {
    auto fakes = std::make_shared<SyncLogFakes>();
    if (!empty) writeHistory(fakes->bed.supportDirectory(), aDay());
    SyncCoordinator& sync = fakes->bed.start();
    // A fixed version, system name, locale and time zone keep the rendered text the same on every
    // machine.
    HistoryView::Wording wording{QStringLiteral("1.4.0"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                 DateStyle{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")}};
    auto view = std::make_unique<HistoryView>(sync, fakes->environment.saveDialog, fakes->environment.alerts, wording);
    // Sized to the window's own constants and returned with keepsSize true, so the gallery keeps
    // this size instead of fitting it to content.
    view->resize(HistoryView::windowWidth, HistoryView::windowHeight);
    view->setAutoFillBackground(true);
    return {fakes, std::move(view), true};
}

}  // namespace quendral::testing
