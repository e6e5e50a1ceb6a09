#include "app/menu/app_sync_tree.h"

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
    EXPECT_GE(changed.count(), 3);

    SyncConsent consent;
    consent.removalsUpTo = 2;
    consent.removeCopies = true;
    tree.storeConsent("tgt", consent);
    EXPECT_EQ(model->sync().pendingConsents.at("tgt"), consent);
}

}  // namespace
}  // namespace quendral
