#include "tests/support/gallery/cleanup_tab.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "app/cleanup/cleanup_settings.h"
#include "platform/main_thread_executor.h"
#include "tests/support/cleanup/fake_cleanup_coordinator.h"
#include "tests/support/cleanup/sample_references.h"
#include "tests/support/link_check/scripted_fetch.h"
#include "tests/support/platform/qt_application.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

// The model behind the tab and what it works with.
struct CleanupFakes {
    MainThreadExecutor main;
    FakeCleanupCoordinator sync;
    ScriptedFetch fetch;
    FakeViewEnvironment environment;
    std::unique_ptr<CleanupModel> model;

    explicit CleanupFakes(bool safari, bool midway = false) {
        sync.setReference(safari ? SyncReference::safari() : SyncReference::profile("Default"));
        sync.bookmarks = safari ? safariSample() : profileSample();
        sync.mobileFolderID = sampleMobileFolderID;
        scriptSampleChecks(fetch);
        LinkChecker checker(2, fetch.function());
        checker.wait = [](std::chrono::milliseconds, std::stop_token) {};
        model = std::make_unique<CleanupModel>(sync, std::move(checker), main);
        // A search, then a whole link check.
        model->checkLinks();
        processEventsUntil([this] { return !model->checking() && model->checkThreads() == 0; });
        if (!midway) return;
        // A second check waits for two sites; the model stops it when it goes.
        fetch.hold(archiveURL);
        fetch.hold(forumURL);
        model->checkLinks();
        processEventsUntil([this] { return model->checking() == CleanupModel::Checking{3, 5}; });
    }
};

}  // namespace

SceneView cleanupTab(bool safari, bool midway) {
    auto fakes = std::make_shared<CleanupFakes>(safari, midway);
    auto view = std::make_unique<CleanupSettings>(*fakes->model, fakes->environment.alerts);
    view->setFixedWidth(settingsTabWidth);
    view->setAutoFillBackground(true);
    return {fakes, std::move(view)};
}

SceneView cleanupTabBrokenLinks() {
    SceneView scene = cleanupTab(false);
    QScrollBar* bar = scene.widget->findChild<QScrollArea*>(QStringLiteral("listScroll"))->verticalScrollBar();
    // However the list gets laid out, it stays scrolled to its end.
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int maximum) { bar->setValue(maximum); });
    return scene;
}

}  // namespace quendral::testing
