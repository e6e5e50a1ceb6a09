/*
 * Builds the settings window over a running application model on fakes, and a scene that drives
 * that window into a failed restore. settingsWindow stores setup-done and runs `before` on the
 * stored settings. It then starts and settles the model, runs `after` and picks the tab. Only then
 * does it build the cleanup source on the started sync coordinator, the cleanup model and the
 * view. Everything the view points into lives in one SettingsFakes returned as keepAlive.
 */
#include "tests/support/gallery/settings_window.h"

#include "app/cleanup/cleanup_model.h"
#include "app/cleanup/coordinator_cleanup.h"
#include <fstream>

#include <QApplication>
#include <QPushButton>

#include "app/settings/settings_view.h"
#include "app/setup/app_setup_model.h"
#include "platform/main_thread_executor.h"
#include "tests/support/application/app_model_testbed.h"
#include "tests/support/gallery/backups_tab.h"
#include "tests/support/link_check/scripted_fetch.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

// The models behind the window, torn down in order.
struct SettingsFakes {
    AppModelTestbed bed;
    FakeViewEnvironment environment;
    ScriptedFetch fetch;
    MainThreadExecutor main;
    std::unique_ptr<CoordinatorCleanup> source;
    std::unique_ptr<CleanupModel> cleanup;
    std::unique_ptr<InstalledBrowsers> browsers;

    // Resets the cleanup model, then its source, in the destructor body, so both are gone before
    // any member is destroyed, browsers included. The model was built over *source and so never
    // outlives it.
    ~SettingsFakes() {
        cleanup.reset();
        source.reset();
    }
};

// Safari and two browsers, whatever this computer has installed.
std::unique_ptr<InstalledBrowsers> sampleBrowsers(UserPaths paths) {
    // `paths` is a copy, so clearing systemData here leaves the bed's own paths untouched. Only
    // the directory and the two entries created below describe the installed browsers.
    paths.systemData.clear();
    std::filesystem::create_directories(paths.home / "Library/Safari");
    std::filesystem::create_directories(paths.data / "applications");
    for (const char* id : {"google-chrome", "brave-browser"}) {
        // A minimal desktop entry whose name and command are both the ID.
        std::ofstream entry(paths.data / "applications" / (std::string(id) + ".desktop"));
        entry << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << id << " %U\n";
    }
    return std::make_unique<InstalledBrowsers>(paths, std::vector<std::filesystem::path>{});
}

}  // namespace

SceneView settingsWindow(SettingsTab tab, const std::function<void(AppModelTestbed&)>& before,
                         const std::function<void(AppModelTestbed&)>& after) {
    auto fakes = std::make_shared<SettingsFakes>();
    // Set before `before` runs, so a scene's `before` can still override it.
    fakes->bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    if (before) before(fakes->bed);
    AppModel& model = fakes->bed.start();
    // Settling lets the started model finish its start-up work before `after` acts on it.
    fakes->bed.settle();
    if (after) after(fakes->bed);
    model.setSettingsTab(tab);
    fakes->source = std::make_unique<CoordinatorCleanup>(model.sync());
    // The cleanup model reads the coordinator through `source`, gets link answers from the
    // scripted fetch, and runs its follow-up work on the main-thread executor.
    fakes->cleanup = std::make_unique<CleanupModel>(*fakes->source, LinkChecker(1, fakes->fetch.function()), fakes->main);
    auto view = std::make_unique<SettingsView>(model, *fakes->cleanup, fakes->environment.environment(), [] {});
    fakes->browsers = sampleBrowsers(fakes->bed.bed.paths);
    ui::ViewEnvironment environment = fakes->environment.environment();
    InstalledBrowsers& browsers = *fakes->browsers;
    // The factory captures model and browsers by reference and the environment by value. Both
    // referenced objects live in fakes, which the scene keeps alive, so the references stay valid
    // for the widget's life.
    view->setBrowsersTab([&model, &browsers, environment](std::function<void()> dismiss) {
        return AppSetupModel::makeView(model, browsers, environment, true, [] {}, std::move(dismiss));
    });
    view->setAutoFillBackground(true);
    return {fakes, std::move(view)};
}

SceneView settingsBackupsFailedRestore() {
    // Before start: one target, the reference and sample backups for that target, so the restore
    // below acts on real backup files.
    SceneView scene = settingsWindow(SettingsTab::general, [](AppModelTestbed& bed) {
        bed.defaults().setStringList(SyncCoordinator::targetsKey, {"A1B2C3"});
        bed.defaults().setString(SyncCoordinator::referenceKey, SyncReference::safari().rawValue());
        writeSampleBackups(BackupStore(bed.supportDirectory() / "backups"), "A1B2C3");
    });
    // As the user gets there: the window open, the tab chosen, then the button.
    auto& window = dynamic_cast<SettingsView&>(*scene.widget);
    // Shows the window, picks the tab and clicks the button, each separated by an event pass, so
    // every step acts on widgets the previous one created.
    window.show();
    QApplication::processEvents();
    window.select(SettingsTab::backups);
    QApplication::processEvents();
    window.findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    // Settling after the click lets the model finish the restore attempt; the final event pass
    // then draws its outcome.
    std::static_pointer_cast<SettingsFakes>(scene.keepAlive)->bed.settle();
    QApplication::processEvents();
    // Keeps the size the window took on showing instead of fitting it to its content.
    scene.keepsSize = true;
    return scene;
}

}  // namespace quendral::testing
