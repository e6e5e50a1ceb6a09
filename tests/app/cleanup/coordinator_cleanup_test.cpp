// The cleanup model on the application's own coordinator, over the hub's fakes.

#include "app/cleanup/coordinator_cleanup.h"

#include <gtest/gtest.h>

#include "app/cleanup/cleanup_model.h"
#include "tests/support/coordination/coordinator_testbed.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// Builds a top-level folder whose title and folderType are both the given type, holding the given
// children.
nlohmann::json root(std::string id, std::string type, nlohmann::json children) {
    return {{"id", id}, {"title", type}, {"folderType", type}, {"children", children}};
}

// The bookmark's title repeats its id, so items are told apart by id alone.
nlohmann::json bookmark(std::string id, std::string url) {
    return {{"id", id}, {"title", id}, {"url", url}};
}

class CoordinatorCleanupTest : public ::testing::Test {
protected:
    // The constructor body runs only after every member is built, so start() has already run
    // (through port's initializer) when profile R connects on "c-R" and the clock moves a minute
    // on.
    CoordinatorCleanupTest() {
        bed.bed.hello("c-R", "R");
        bed.bed.clock.advance(1min);
    }

    // The defaults must be written before bed.start() so the coordinator reads profile R as its
    // reference and A as its only target. The tree puts the same address in all three roots, so
    // one duplicate group of three is expected.
    SyncCoordinator& start() {
        bed.defaults().setString("syncReference", "profile:R");
        bed.defaults().setStringList("syncTargets", {"A"});
        // One address in the bar, in Other bookmarks and on the phone.
        bed.tree = {{"roots",
                     {root("1", "bookmarks-bar", {bookmark("b1", "https://news.example/")}),
                      root("2", "other", {bookmark("o1", "https://news.example/")}),
                      root("3", "mobile", {bookmark("m1", "https://news.example/")})}}};
        return bed.start();
    }

    void find() {
        // The task lives only in this local; bed.finish() is then called to let the search run to
        // its end before the test looks at the model.
        [[maybe_unused]] QCoro::Task<> search = model.find();
        bed.finish();
    }

    testing::WidgetApplicationReady app;
    testing::CoordinatorTestbed bed;
    // Declared after bed, so start() runs on a built testbed, and before model, which takes this
    // port.
    CoordinatorCleanup port{start()};
    // The model is given the testbed's main executor to run its work on.
    CleanupModel model{port, LinkChecker(1, nullptr), bed.bed.main};
};

// Of the three copies only o1, the one in Other bookmarks, is selected for removal; the bar's and
// the phone's copies are kept. The third member of the group is the one from the mobile root.
TEST_F(CoordinatorCleanupTest, TheModelReadsTheReferenceProfileWithItsMobileFolder) {
    find();
    ASSERT_EQ(model.duplicates().size(), 1u);
    ASSERT_EQ(model.duplicates()[0].size(), 3u);
    EXPECT_EQ(model.duplicates()[0][2].place, CleanupItem::Place::mobile);
    EXPECT_EQ(model.selection(), CleanupModel::IDSet{"o1"});
    EXPECT_EQ(model.reference(), SyncReference::profile("R"));
}

// Disconnecting c-R after the search makes the coordinator refuse the removal. Its refusal text
// becomes the model's message, and the model's removing flag is cleared again.
TEST_F(CoordinatorCleanupTest, TheCoordinatorsRefusalIsTheModelsMessage) {
    find();
    bed.bed.disconnect("c-R");
    bed.settle();
    [[maybe_unused]] QCoro::Task<> removal = model.removeSelected();
    bed.finish();
    EXPECT_EQ(model.message(), "The reference profile isn't connected: open its browser with that profile.");
    EXPECT_FALSE(model.isRemoving());
}

// beginRestore and endRestore each raise isBusyChanged on the port, so two are counted. A single
// setReference raises referenceChanged once, and the port then reports the new reference.
TEST_F(CoordinatorCleanupTest, ChangesOfTheReferenceAndOfBeingBusyArePassedOn) {
    int references = 0;
    int busy = 0;
    QObject::connect(&port, &CleanupCoordinator::referenceChanged, [&] { ++references; });
    QObject::connect(&port, &CleanupCoordinator::isBusyChanged, [&] { ++busy; });
    bed.coordinator->beginRestore();
    EXPECT_TRUE(port.isBusy());
    bed.coordinator->endRestore();
    EXPECT_EQ(busy, 2);
    bed.coordinator->setReference(SyncReference::safari());
    EXPECT_EQ(references, 1);
    EXPECT_EQ(port.reference(), SyncReference::safari());
}

}  // namespace
}  // namespace quendral
