/*
 * Builds three sync tree scenes over a fake menu model and a fake clock: the tree inside the full
 * menu window, and two trees alone in a fixed-width frame. Each scene makes its own TreeFakes and
 * fills in the model's reference, connected profiles, targets and per-target statuses. All of this
 * state is set before any view is created. Times are given relative to the fake clock through
 * minutesAgo, every view formats dates in US English and UTC, and the fakes travel with the widget
 * as keepAlive.
 */
#include "tests/support/gallery/sync_tree_scenes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>

#include "app/menu/menu_content_view.h"
#include "app/menu/sync_tree_view.h"
#include "tests/support/gallery/connector_column.h"
#include "tests/support/menu/fake_menu_model.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

using Status = SyncCoordinator::Status;

// Fakes shared by every tree scene; the model lists the same six installed browsers for all of
// them.
struct TreeFakes {
    FakeMenuModel model;
    FakeClock clock;  // 2025-03-14, 09:15 UTC
    FakeViewEnvironment environment;

    TreeFakes() {
        // Moves the clock 9 h 15 min past its start; every minutesAgo value is measured back from
        // there.
        clock.advance(std::chrono::hours(9) + std::chrono::minutes(15));
        model.installedValue = {BrowserApp::safari(), BrowserApp::of(*Browser::withID("chrome")),
                                BrowserApp::of(*Browser::withID("brave")), BrowserApp::of(*Browser::withID("edge")),
                                BrowserApp::of(*Browser::withID("vivaldi")),
                                BrowserApp::of(*Browser::withID("chromium"))};
    }
    // Times relative to the fake clock: minutesAgo(2) is 2 minutes before its current wall time,
    // whatever its start.
    Date minutesAgo(int minutes) const { return clock.wallTime() - std::chrono::minutes(minutes); }

    // Each call builds a new tree over the same model, environment and date style, owned by the
    // caller.
    std::unique_ptr<SyncTreeView> tree() {
        return std::make_unique<SyncTreeView>(model, model, environment.workspace, environment.browserIcons,
                                              DateStyle{QLocale(QLocale::English, QLocale::UnitedStates),
                                                        QTimeZone("UTC")});
    }
};

// The tree at its width in the menu window, on the window's background.
SceneView treeAlone(const std::shared_ptr<TreeFakes>& fakes) {
    auto frame = std::make_unique<QWidget>();
    frame->setAutoFillBackground(true);
    // 352 plus 28 is 380; the 14-unit margins on each side leave exactly treeWidth for the tree.
    frame->setFixedWidth(treeWidth + 28);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(14, 14, 14, 14);
    // release hands the tree to the layout, which parents it to the frame.
    layout->addWidget(fakes->tree().release());
    return {fakes, std::move(frame)};
}

// A first-sync request with 87 linked bookmarks and 6 copies, on targets that sync with an
// account; the same 6 is set on the target's state below.
ConfirmationRequest firstSyncWithCopies() {
    ConfirmationRequest request;
    request.summary = {212, 0, 14, 0};
    request.linkedExisting = 87;
    request.chromeOnlyCopies = 6;
    request.targets.syncsWithAccount = true;
    return request;
}

}  // namespace

SceneView menuWithSyncTree() {
    auto fakes = std::make_shared<TreeFakes>();
    FakeMenuModel& model = fakes->model;
    // Four profiles connect and a fifth has only a browser, but only two of them are targets: the
    // reference and the remaining profiles stay off the target list.
    model.referenceValue = SyncReference::profile("R0R0aaaa");
    model.connect("R0R0aaaa", "chrome", "Home", 1204, true);
    model.connect("A1B2c3d4", "brave", "Work", 1198, true);
    model.connect("C3D4e5f6", "edge", "School", 96);
    model.connect("P9P9q8q8", "chrome", "Personal", 431, true);
    model.connect("legacy-5e6f", "vivaldi");
    model.targetsValue = {"A1B2c3d4", "C3D4e5f6"};
    model.chosenBrowsersValue = std::vector<std::string>{"chrome", "brave", "edge", "vivaldi", "chromium"};
    model.twoWayTargetsValue = {"A1B2c3d4"};
    // The two-way target synced 2 minutes ago and sent changes to the reference 3 minutes ago.
    // lastChange repeats that sync's time and summary so the menu's last changes agree with the
    // target's row.
    model.states["A1B2c3d4"].status = Status::synced({3, 1, 0, 2}, fakes->minutesAgo(2));
    model.states["A1B2c3d4"].sentToReference = SyncCoordinator::SentToReference{{1, 0, 0, 0}, fakes->minutesAgo(3)};
    model.states["C3D4e5f6"].status = Status::needsConfirmation(firstSyncWithCopies());
    model.states["C3D4e5f6"].chromeOnlyCopies = 6;
    model.lastChangeValue = SyncHistoryEntry(fakes->minutesAgo(2), "A1B2c3d4", SyncHistoryEntry::Kind::applied,
                                             SyncSummary{3, 1, 0, 2});
    // A tree from tree() goes straight into the menu view instead of a frame.
    auto view = std::make_unique<MenuContentView>(model, model, fakes->clock, QStringLiteral("0.1.0"),
                                                  fakes->tree().release(),
                                                  DateStyle{QLocale(QLocale::English, QLocale::UnitedStates),
                                                            QTimeZone("UTC")});
    view->setAutoFillBackground(true);
    return {fakes, std::move(view)};
}

SceneView syncTreeIdle() {
    auto fakes = std::make_shared<TreeFakes>();
    FakeMenuModel& model = fakes->model;
    model.referenceValue = SyncReference::profile("R0R0aaaa");
    // The reference is offline and known only by name. The target V1V1w2w2 is never connected, so
    // its name and browser come only from knownNames and knownBrowsers.
    model.referenceStatusValue = SyncCoordinator::ReferenceStatus::offline();
    model.knownNamesValue = {{"R0R0aaaa", "Home"}, {"V1V1w2w2", "Travel"}};
    model.knownBrowsersValue = {{"V1V1w2w2", "vivaldi"}};
    model.connect("A1B2c3d4", "brave", "Work", 1198, true);
    model.connect("E5F6g7h8", "edge", "School", 96);
    model.targetsValue = {"A1B2c3d4", "V1V1w2w2", "E5F6g7h8"};
    model.chosenBrowsersValue = std::vector<std::string>{"chrome", "brave", "edge", "vivaldi"};
    model.states["A1B2c3d4"].status = Status::standby("Office iMac");
    model.states["V1V1w2w2"].status = Status::offline();
    model.states["E5F6g7h8"].status = Status::upToDate(fakes->minutesAgo(1));
    // These per-target counts sit on the up-to-date target beside its status.
    model.states["E5F6g7h8"].chromeOnlyCopies = 4;
    model.states["E5F6g7h8"].keptForNewContent = 1;
    model.states["E5F6g7h8"].unsyncableBookmarks = 2;
    return treeAlone(fakes);
}

SceneView syncTreeSafari() {
    auto fakes = std::make_shared<TreeFakes>();
    FakeMenuModel& model = fakes->model;
    // The reference waits on its app and on full disk access. One target has failed, and the other
    // reports an outdated extension version.
    model.referenceValue = SyncReference::safari();
    model.referenceStatusValue = SyncCoordinator::ReferenceStatus::needsSafari();
    model.safariValue = AppModel::SafariStatus::needsFullDiskAccess();
    model.connect("A1B2c3d4", "chrome", "Work", 1198, true);
    model.connect("C3D4e5f6", "brave", "Kids", 52);
    model.targetsValue = {"A1B2c3d4", "C3D4e5f6"};
    model.twoWayTargetsValue = {"A1B2c3d4"};
    model.states["A1B2c3d4"].status = Status::failed("The profile's extension did not answer in time");
    model.states["C3D4e5f6"].status = Status::extensionOutdated("0.5.2");
    SceneView scene = treeAlone(fakes);
    // The user asked why two-way sync is unavailable.
    auto* twoWay = scene.widget->findChild<QAbstractButton*>(QStringLiteral("twoWayButton"));
    // The button is clicked only when it is found. The frame is shown first, so the click and the
    // following event pass act on a visible widget.
    if (twoWay != nullptr) {
        scene.widget->show();
        twoWay->click();
        QApplication::processEvents();
    }
    return scene;
}

}  // namespace quendral::testing
