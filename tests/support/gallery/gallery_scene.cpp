#include "tests/support/gallery/gallery_scene.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/menu/confirmation_view.h"
#include "app/menu/menu_content_view.h"
#include "app/menu/sync_tree_view.h"
#include "app/ui/symbol_view.h"
#include "tests/support/application/app_model_testbed.h"
#include "tests/support/gallery/backups_tab.h"
#include "tests/support/gallery/cleanup_tab.h"
#include "tests/support/gallery/connector_column.h"
#include "tests/support/gallery/settings_window.h"
#include "tests/support/gallery/sync_log.h"
#include "tests/support/gallery/setup_flow.h"
#include "tests/support/gallery/sync_tree_scenes.h"
#include "tests/support/menu/fake_menu_model.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

SceneView connectorColumnScene() {
    auto environment = std::make_shared<FakeViewEnvironment>();
    std::unique_ptr<QWidget> column = connectorColumn(
        {SyncTreeBranch::flowing, SyncTreeBranch::idle, SyncTreeBranch::attention, SyncTreeBranch::twoWay,
         SyncTreeBranch::candidate},
        environment->browserIcons);
    return {environment, std::move(column)};
}

// The menu window's models and what its view needs besides: a browser
// profile as the reference, a synced target, one waiting for its first sync
// and one not connected, and a browser without the extension.
struct MenuFakes {
    FakeMenuModel model;
    FakeClock clock;  // 2025-03-14, 09:15 UTC
    FakeViewEnvironment environment;

    MenuFakes() {
        clock.advance(std::chrono::hours(9) + std::chrono::minutes(15));
        model.targetsValue = {"A1B2", "C3D4", "E5F6"};
        model.referenceValue = SyncReference::profile("R0R0");
        model.connect("R0R0", "chrome", "Home", 1204, true);
        model.connect("A1B2", "chrome", "Work", 1204, true);
        model.connect("C3D4", "edge", "School", 96);
        model.knownNamesValue = {{"E5F6", "Travel"}};
        model.knownBrowsersValue = {{"E5F6", "vivaldi"}};
        model.states["A1B2"].status = SyncCoordinator::Status::synced({3, 1, 0, 2}, clock.wallTime() -
                                                                                        std::chrono::minutes(40));
        model.states["E5F6"].status = SyncCoordinator::Status::offline();
        for (const char* browser : {"chrome", "edge", "vivaldi", "chromium"}) {
            model.installedValue.push_back(BrowserApp::of(*Browser::withID(browser)));
        }
        model.lastChangeValue = SyncHistoryEntry(clock.wallTime() - std::chrono::minutes(40), "A1B2",
                                                 SyncHistoryEntry::Kind::applied, SyncSummary{3, 1, 0, 2});
    }
};

SceneView menuWindow(const std::function<void(FakeMenuModel&)>& state) {
    auto fakes = std::make_shared<MenuFakes>();
    state(fakes->model);
    DateStyle style{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};
    auto* tree = new SyncTreeView(fakes->model, fakes->model, fakes->environment.workspace,
                                  fakes->environment.browserIcons, style);
    auto view = std::make_unique<MenuContentView>(fakes->model, fakes->model, fakes->clock, QStringLiteral("0.1.0"),
                                                  tree, style);
    view->setAutoFillBackground(true);
    return {fakes, std::move(view)};
}

// A confirmation at the tree's width on the window's background.
SceneView confirmation(const ConfirmationRequest& request) {
    auto model = std::make_shared<FakeMenuModel>();
    model->states["T1"].status = SyncCoordinator::Status::needsConfirmation(request);
    auto frame = std::make_unique<QWidget>();
    frame->setAutoFillBackground(true);
    frame->setFixedWidth(treeWidth);
    auto* layout = new QVBoxLayout(frame.get());
    layout->addWidget(new ConfirmationView(*model, request, "T1"));
    return {model, std::move(frame)};
}

ConfirmationRequest firstSyncWithCopies() {
    ConfirmationRequest request;
    request.summary = {212, 0, 14, 0};
    request.linkedExisting = 87;
    request.chromeOnlyBookmarks = 9;
    request.movedFromOtherFolders = 14;
    request.chromeOnlyCopies = 6;
    request.targets.syncsWithAccount = true;
    return request;
}

ConfirmationRequest largeRemoval() {
    ConfirmationRequest request;
    request.reason = ConfirmationRequest::Reason::largeRemoval;
    request.summary = {0, 2, 0, 120};
    request.chromeOnlyRemoved = 4;
    request.chromeOnlyCopies = 3;
    return request;
}

// Every drawn symbol with its name, in the primary colour.
SceneView symbolSheet() {
    auto sheet = std::make_unique<QWidget>();
    sheet->setAutoFillBackground(true);
    auto* grid = new QGridLayout(sheet.get());
    for (int i = 0; i < ui::symbolCount; ++i) {
        auto symbol = static_cast<ui::Symbol>(i);
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->addWidget(new ui::SymbolView(symbol, {ui::ColorRole::primary, 1.0}, 24));
        layout->addWidget(new ui::SymbolView(symbol, {ui::ColorRole::accent, 1.0}, 16));
        auto* name = new QLabel(QString::fromUtf8(ui::systemName(symbol).data(),
                                                  static_cast<qsizetype>(ui::systemName(symbol).size())));
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name, 1);
        grid->addWidget(cell, i / 3, i % 3);
    }
    return {nullptr, std::move(sheet)};
}

}  // namespace

std::vector<GalleryScene> galleryScenes() {
    return {
        {"connector-column", connectorColumnScene},
        // A target waits for confirmation: "Check Again" with its help text.
        {"menu-unpaused",
         [] {
             return menuWindow([](FakeMenuModel& model) { model.waitForConfirmation("C3D4"); });
         }},
        {"menu-paused", [] { return menuWindow([](FakeMenuModel& model) { model.pausedUntilValue = SyncCoordinator::distantFuture(); }); }},
        {"menu-paused-for-an-hour",
         [] {
             return menuWindow([](FakeMenuModel& model) {
                 model.pausedUntilValue = Date(std::chrono::sys_days{std::chrono::year{2025} / 3 / 14}) +
                                          std::chrono::hours(10) + std::chrono::minutes(15);
             });
         }},
        {"menu-paused-by-restore",
         [] {
             return menuWindow([](FakeMenuModel& model) {
                 model.pausedUntilValue = SyncCoordinator::distantFuture();
                 model.restoreUnfinishedValue = true;
             });
         }},
        // Counts long enough that the last changes take two lines.
        {"menu-long-last-changes",
         [] {
             return menuWindow([](FakeMenuModel& model) {
                 model.lastChangeValue->summary = SyncSummary{12048, 1375, 10422, 9931};
             });
         }},
        {"symbols", symbolSheet},
        {"menu-sync-tree", menuWithSyncTree},
        {"sync-tree-idle", syncTreeIdle},
        {"sync-tree-safari", syncTreeSafari},
        // Both buttons: the copies may go with the first sync.
        {"confirmation-first-sync", [] { return confirmation(firstSyncWithCopies()); }},
        {"confirmation-large-removal", [] { return confirmation(largeRemoval()); }},
        // Copies of one address in the bar, a folder and on the phone, and broken links.
        {"cleanup", [] { return cleanupTab(false); }},
        {"cleanup-broken-links", cleanupTabBrokenLinks},
        {"cleanup-checking", [] { return cleanupTab(false, true); }},
        // No boxes and no removal: Safari is never written.
        {"cleanup-safari", [] { return cleanupTab(true); }},
        // Two profiles to choose from; the newest backup is a pinned snapshot, selected.
        {"backups", [] { return backupsTab(); }},
        {"backups-not-connected", [] { return backupsTab(BackupsScene::notConnected); }},
        {"backups-restore-unfinished", [] { return backupsTab(BackupsScene::unfinishedRestore); }},
        {"backups-paused-by-restore", [] { return backupsTab(BackupsScene::pausedByRestore); }},
        {"backups-empty", [] { return backupsTab(BackupsScene::empty); }},
        // A failure in orange and a check repeated four times.
        {"sync-log", [] { return syncLog(); }},
        {"sync-log-empty", [] { return syncLog(true); }},
        // Opening at login failed; updates are looked for but not installed.
        {"settings-general-login-error",
         [] {
             return settingsWindow(SettingsTab::general, {}, [](AppModelTestbed& bed) {
                 bed.loginItem.failure = LoginItemError(LoginItemError::Kind::registerFailed,
                                                        bed.bed.paths.config / "autostart", EACCES);
                 bed.model->setOpensAtLogin(true);
             });
         }},
        {"settings-general-approval",
         [] {
             return settingsWindow(SettingsTab::general, {}, [](AppModelTestbed& bed) {
                 bed.updater->checks = false;
                 bed.loginItem.setStatus(LoginItem::Status::requiresApproval);
             });
         }},
        {"settings-sync",
         [] {
             return settingsWindow(SettingsTab::sync, [](AppModelTestbed& bed) {
                 bed.defaults().setString(SyncCoordinator::safetyLevelKey, "relaxed");
                 bed.defaults().setBoolean(SyncCoordinator::perfectSyncKey, true);
             });
         }},
        {"settings-browsers", [] { return settingsWindow(SettingsTab::browsers); }},
        // A first run: Safari as the reference, Brave and Edge following it.
        {"setup-welcome", [] { return setupWindowStep(0); }},
        {"setup-reference", [] { return setupWindowStep(1); }},
        {"setup-targets", [] { return setupWindowStep(2); }},
        // Brave has two profiles, Edge's extension has not connected yet.
        {"setup-connect", [] { return setupWindowStep(3); }},
        {"setup-first-sync", [] { return setupWindowStep(4); }},
        // Where there is no tray, the last step says where the menu is.
        {"setup-first-sync-no-tray", [] { return setupWindowStep(4, true); }},
        // The settings' Browsers tab: a profile of Chrome as reference,
        // another of Chrome and a two-way Vivaldi following it.
        {"setup-settings-targets", [] { return setupInSettings(false); }},
        {"setup-settings-connect", [] { return setupInSettings(true); }},
        // The Backups tab in its window, before any target.
        {"settings-backups", [] { return settingsWindow(SettingsTab::backups); }},
        {"settings-backups-not-connected", settingsBackupsFailedRestore},
    };
}

}  // namespace quendral::testing
