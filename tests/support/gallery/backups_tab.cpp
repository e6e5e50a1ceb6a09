/*
 * Builds gallery scenes of the Backups tab over a fake coordinator whose backups live in a
 * temporary folder. backupsTab returns the fakes in a shared pointer together with the view, so
 * the folder and the coordinator stay alive while the widget uses them. Some scenes then drive the
 * view through reload and a click on the restore button to reach the state they name.
 */
#include "tests/support/gallery/backups_tab.h"

#include <QPushButton>

#include "app/settings/backup_settings.h"
#include "core/bridge/chrome_request_error.h"
#include "core/support/day_calendar.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/settings/fake_backups_coordinator.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

using namespace std::chrono_literals;

ChromeBookmarks sampleTree() {
    return {{
        {BookmarkNode::folder("1", "Bookmarks bar", {BookmarkNode::bookmark("b1", "News", "https://news.example/")}),
         "bookmarks-bar", std::nullopt},
        {BookmarkNode::folder("2", "Other bookmarks", {}), "other", std::nullopt},
    }};
}

// The tab's coordinator over a folder of backups that lives as long as it.
struct BackupsFakes {
    // support is declared before sync, so the folder exists before the coordinator is built on its
    // "backups" path. The folder is also destroyed after the coordinator.
    TemporaryFolder support;
    FakeBackupsCoordinator sync{support / "backups"};
    FakeViewEnvironment environment;

    explicit BackupsFakes(bool empty) {
        sync.setReference(empty ? SyncReference::safari() : SyncReference::profile("R0R0"));
        // The empty scene keeps the Safari reference and writes no backups.
        if (empty) return;
        sync.setTargets({"A1B2C3"});
        sync.setName("A1B2C3", "Work");
        sync.setBrowser("A1B2C3", "Google Chrome");
        sync.setName("R0R0", "Home");
        sync.setBrowser("R0R0", "Brave");
        writeSampleBackups(sync.backupStore(), "A1B2C3");
    }
};

}  // namespace

void writeSampleBackups(const BackupStore& store, const std::string& profileID) {
    Date start = Date(std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}) + 9h + 41min + 7s;
    SafariBookmarks reference(BookmarkNode::folder("bar", "BookmarksBar", {}));
    for (int day = 0; day < 4; ++day) {
        // Each backup falls one day and 97 minutes after the one before: 09:41:07 on 10 March,
        // then 11:18:07, 12:55:07 and 14:32:07.
        Date date = start + std::chrono::days(day) + std::chrono::minutes(97 * day);
        // Days 0 and 2 carry the reference's copy, while days 1 and 3 carry none.
        std::optional<SafariBookmarks> copy = day % 2 == 0 ? std::optional(reference) : std::nullopt;
        store.save(sampleTree(), copy, profileID, date, BackupRetention::standard(), DayCalendar("UTC"));
    }
    // The snapshot is dated 15:41:07 on 14 March, which is later than every automatic backup.
    store.saveSnapshot(sampleTree(), reference, profileID, start + std::chrono::days(4) + 6h, "Before the trip");
}

SceneView backupsTab(BackupsScene scene) {
    auto fakes = std::make_shared<BackupsFakes>(scene == BackupsScene::empty);
    DateStyle style{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};
    auto view = std::make_unique<BackupSettings>(fakes->sync, fakes->environment.environment(), style);
    view->setFixedWidth(settingsTabWidth);
    view->setAutoFillBackground(true);
    if (scene == BackupsScene::notConnected) {
        // The profile's browser is closed: the preview fails at once.
        view->reload();
        view->findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    }
    if (scene == BackupsScene::unfinishedRestore) {
        // Unlike notConnected, this scene lists the target as connected before the click.
        fakes->sync.connected = {"A1B2C3"};
        view->reload();
        view->findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
        fakes->sync.failure = std::make_exception_ptr(SyncCoordinator::RestoreError(
            std::make_exception_ptr(ChromeRequestError(ChromeRequestError::Kind::timeout))));
        fakes->sync.setUnfinishedRestore("A1B2C3");
        fakes->environment.alerts.answer({0, {}});
    }
    // This scene sets only the unfinished-restore mark, with no reload and no click.
    if (scene == BackupsScene::pausedByRestore) fakes->sync.setUnfinishedRestore("A1B2C3");
    return {fakes, std::move(view)};
}

}  // namespace quendral::testing
