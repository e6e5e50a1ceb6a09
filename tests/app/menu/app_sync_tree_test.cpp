/*
 * Checks that AppSyncTree reads its values from the app model and carries edits back to the
 * model's sync coordinator. It also checks that the tree keeps its installed-browser list until it
 * is asked to refresh. The fixture stores a finished setup, a profile reference and one target,
 * then starts and settles the model, so each test begins from a settled app.
 */
#include "app/menu/app_sync_tree.h"

#include <filesystem>
#include <fstream>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/support/application/app_model_testbed.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

class AppSyncTreeTest : public ::testing::Test {
protected:
    AppSyncTreeTest() {
        bed.defaults().setBoolean(AppModel::setupDoneKey, true);
        bed.defaults().setString(SyncCoordinator::referenceKey, "profile:ref");
        bed.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
        model = &bed.start();
        bed.settle();
    }

    // Declared first, so the widget application is constructed before the testbed and model and
    // destroyed after them.
    testing::WidgetApplicationReady widgets;
    testing::AppModelTestbed bed;
    AppModel* model = nullptr;
};

TEST_F(AppSyncTreeTest, ReadsTheModelsAndCarriesTheActionsOut) {
    InstalledBrowsers browsers(bed.bed.paths, {});
    AppSyncTree tree(*model, browsers);
    QSignalSpy changed(&tree, &MenuSource::changed);
    EXPECT_EQ(tree.targets(), std::vector<std::string>{"tgt"});
    EXPECT_EQ(tree.reference(), SyncReference::profile("ref"));

    tree.setTargets({"tgt", "other"});
    EXPECT_EQ(model->sync().targets(), (std::vector<std::string>{"tgt", "other"}));
    tree.setTwoWay(true, "other");
    EXPECT_TRUE(tree.isTwoWay("other"));
    model->setChosenBrowsers(std::vector<std::string>{"chrome"});
    EXPECT_EQ(tree.chosenBrowsers(), std::vector<std::string>{"chrome"});
    // At least one change signal per edit, without pinning an exact count.
    EXPECT_GE(changed.count(), 3);

    SyncConsent consent;
    consent.removalsUpTo = 2;
    consent.removeCopies = true;
    tree.storeConsent("tgt", consent);
    EXPECT_EQ(model->sync().pendingConsents.at("tgt"), consent);
}

TEST_F(AppSyncTreeTest, ReadsTheInstalledBrowsersOnceAndAgainOnlyWhenAsked) {
    UserPaths paths = bed.bed.paths;
    // Clearing systemData leaves only the user's data folder to scan, so the list starts empty.
    paths.systemData.clear();
    InstalledBrowsers browsers(paths, {});
    AppSyncTree tree(*model, browsers);
    QSignalSpy changed(&tree, &MenuSource::changed);
    EXPECT_TRUE(tree.installedBrowsers().empty());

    std::filesystem::create_directories(paths.data / "applications");
    std::ofstream(paths.data / "applications/brave-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Brave\nExec=brave-browser %U\n";
    // A browser file written after the first read is not seen until refresh. Refresh then returns
    // true and signals once, and a second refresh with nothing new returns false and stays silent.
    EXPECT_TRUE(tree.installedBrowsers().empty());
    EXPECT_TRUE(tree.refreshInstalledBrowsers());
    EXPECT_EQ(tree.installedBrowsers(), std::vector<BrowserApp>{BrowserApp::of(*Browser::withID("brave"))});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tree.refreshInstalledBrowsers());
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace quendral
