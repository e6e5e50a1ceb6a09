/*
 * Checks how the sync coordinator reads, migrates and saves its stored settings at start, and how
 * its setters react afterwards. A table of StartCase rows seeds the testbed's user defaults and
 * starts the coordinator. Each row then compares what the coordinator holds in memory with what it
 * wrote back, and requires that starting logs nothing and requests no run. SettingsTest starts
 * from a Safari reference and three targets that carry failed states. Its tests drive setters and
 * check saved keys, requested reasons, logged lines, per-target states and the signal counts
 * gathered by Signals, which is attached after setup so start-up emissions are not counted.
 */
#include "app/coordination/sync_coordinator.h"

#include <gtest/gtest.h>

#include "tests/support/coordination/coordinator_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using TargetState = SyncCoordinator::TargetState;
using Status = SyncCoordinator::Status;
using ReferenceStatus = SyncCoordinator::ReferenceStatus;

// Stored settings at start -> what the coordinator holds and what it stored.
struct StartCase {
    // Used both by PrintTo and as the parameterised test's name suffix, so it must be a unique
    // name made only of letters, digits and underscores.
    std::string name{};
    // Seeds the testbed's user defaults before start; an empty lambda models a first start with
    // nothing stored.
    std::function<void(UserDefaults&)> stored;
    // Expected in-memory reference as its raw string, e.g. "profile:R"; nullopt when the
    // coordinator holds no reference.
    std::optional<std::string> reference{};  // raw value
    Strings targets{};
    Strings twoWay{};
    ReferenceStatus::Kind referenceStatus{};
    bool perfectSync = false;
    SafetyLevel level = SafetyLevel::standard;
    // Only whether a pause date is held is compared, not its value.
    bool paused = false;
    // After start.
    std::optional<Strings> storedTargets{};
    // Values in the defaults after start, where nullopt means the key is absent. The rows expect a
    // targets list to be written even on a first start (an empty list), while the two-way key is
    // never rewritten.
    std::optional<std::string> storedReference{};
    std::optional<Strings> storedTwoWay{};
};

// Lets gtest name a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class StartTest : public ::testing::TestWithParam<StartCase> {
protected:
    // A fresh fixture per row, so stored settings never leak from one row into the next.
    testing::CoordinatorTestbed bed;
};

TEST_P(StartTest, ReadsTheSettingsAndMigratesOnlyTheOlderTarget) {
    const StartCase& c = GetParam();
    // Seeding must come before start, since the checks below expect the coordinator to read the
    // settings when it starts.
    c.stored(bed.defaults());
    SyncCoordinator& sync = bed.start();
    // A held reference is compared by its raw value, so the table can write it as a plain string.
    EXPECT_EQ(sync.reference() ? std::optional(sync.reference()->rawValue()) : std::nullopt, c.reference);
    EXPECT_EQ(sync.targets(), c.targets);
    EXPECT_EQ(sync.twoWayTargets(), c.twoWay);
    EXPECT_EQ(sync.referenceStatus().kind, c.referenceStatus);
    EXPECT_EQ(sync.perfectSync(), c.perfectSync);
    EXPECT_EQ(sync.safetyLevel(), c.level);
    EXPECT_EQ(sync.pausedUntil().has_value(), c.paused);
    // Whatever was stored, start leaves no per-target state, no busy flag and no duplicate notice.
    EXPECT_TRUE(sync.states().empty());
    EXPECT_FALSE(sync.isBusy());
    EXPECT_FALSE(sync.duplicateNotice());

    // Reads back the raw keys, which tells migration writes apart from the in-memory view.
    EXPECT_EQ(bed.defaults().stringList(SyncCoordinator::targetsKey), c.storedTargets);
    EXPECT_EQ(bed.defaults().string(SyncCoordinator::referenceKey), c.storedReference);
    EXPECT_EQ(bed.defaults().stringList(SyncCoordinator::twoWayTargetsKey), c.storedTwoWay);
    // Settling first lets queued work run, so an empty log and no runs mean start scheduled
    // nothing, not merely that nothing has run yet.
    bed.settle();
    EXPECT_TRUE(bed.log.lines.empty()) << "nothing logged, nothing requested";
    EXPECT_TRUE(bed.runs.empty());
}

// The olderSingleTarget row shows the migration: with no reference stored, the older single-target
// key becomes a one-element targets list, and the reference is set to safari and saved.
INSTANTIATE_TEST_SUITE_P(
    Table, StartTest,
    ::testing::Values(
        StartCase{.name = "firstStart",
                  .stored = [](UserDefaults&) {},
                  .reference = std::nullopt,
                  .targets = {},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "olderSingleTarget",
                  .stored = [](UserDefaults& d) { d.setString("targetChromeProfile", "Profile 1"); },
                  .reference = "safari",
                  .targets = {"Profile 1"},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::ready,
                  .storedTargets = Strings{"Profile 1"},
                  .storedReference = "safari",
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "targetsNotAListMigrate",
                  .stored =
                      [](UserDefaults& d) {
                          // Here syncTargets is stored as a string, not a list. The row expects
                          // the targets to read as empty with an empty list written back, and
                          // profile:X to be dropped from memory and from the defaults.
                          d.setString("syncTargets", "Profile 1");
                          d.setString("syncReference", "profile:X");
                      },
                  .reference = std::nullopt,
                  .targets = {},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "olderTargetIgnoredOnceMigrated",
                  .stored =
                      [](UserDefaults& d) {
                          // Once syncTargets holds a list, the older key is ignored, so the
                          // targets stay {"A"} and never gain "Old".
                          d.setString("targetChromeProfile", "Old");
                          d.setStringList("syncTargets", {"A"});
                      },
                  .reference = std::nullopt,
                  .targets = {"A"},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{"A"},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "profileWithoutID",
                  .stored =
                      [](UserDefaults& d) {
                          d.setStringList("syncTargets", {"A"});
                          // A profile reference with an empty ID is not held in memory, yet the
                          // stored string is left as it was.
                          d.setString("syncReference", "profile:");
                      },
                  .reference = std::nullopt,
                  .targets = {"A"},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{"A"},
                  .storedReference = "profile:",
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "referenceAlsoATarget",
                  .stored =
                      [](UserDefaults& d) {
                          // A reference that is also a target is kept as is on start; only
                          // setReference removes such a target from the list.
                          d.setStringList("syncTargets", {"R", "A"});
                          d.setString("syncReference", "profile:R");
                      },
                  .reference = "profile:R",
                  .targets = {"R", "A"},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::ready,
                  .storedTargets = Strings{"R", "A"},
                  .storedReference = "profile:R",
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "twoWayKeptToTargetsInMemoryOnly",
                  .stored =
                      [](UserDefaults& d) {
                          d.setStringList("syncTargets", {"A", "B"});
                          // In memory the two-way list is filtered to the current targets: X is
                          // dropped but the duplicate A is kept ({"A","A"}). The stored list stays
                          // unfiltered.
                          d.setStringList("twoWayTargets", {"A", "X", "A"});
                      },
                  .reference = std::nullopt,
                  .targets = {"A", "B"},
                  .twoWay = {"A", "A"},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{"A", "B"},
                  .storedTwoWay = Strings{"A", "X", "A"}},
        StartCase{.name = "levelsAndSwitches",
                  .stored =
                      [](UserDefaults& d) {
                          d.setStringList("syncTargets", {});
                          // A real boolean and a known level string are read as typed values.
                          d.setBoolean("perfectSync", true);
                          d.setString("safetyLevel", "relaxed");
                      },
                  .reference = std::nullopt,
                  .targets = {},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .perfectSync = true,
                  .level = SafetyLevel::relaxed,
                  .storedTargets = Strings{},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "unknownLevelIsStandard",
                  .stored =
                      [](UserDefaults& d) {
                          d.setStringList("syncTargets", {});
                          // The level spelled "Cautious" is not recognised and falls back to
                          // standard, and a perfectSync stored as a string reads as false.
                          d.setString("safetyLevel", "Cautious");
                          d.setString("perfectSync", "yes");
                      },
                  .reference = std::nullopt,
                  .targets = {},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "pauseInThePast",
                  .stored =
                      [](UserDefaults& d) {
                          d.setStringList("syncTargets", {});
                          // pausedUntil is stored as a number; this row expects the value to be
                          // read as no pause at all.
                          d.setNumber("pausedUntil", 1000.0);
                      },
                  .reference = std::nullopt,
                  .targets = {},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .storedTargets = Strings{},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt},
        StartCase{.name = "pauseUntilResumed",
                  .stored =
                      [](UserDefaults& d) {
                          d.setStringList("syncTargets", {});
                          // Unlike the row above, this value is expected to be kept as a pause
                          // date.
                          d.setNumber("pausedUntil", 64092211200.0);
                      },
                  .reference = std::nullopt,
                  .targets = {},
                  .twoWay = {},
                  .referenceStatus = ReferenceStatus::Kind::notChosen,
                  .paused = true,
                  .storedTargets = Strings{},
                  .storedReference = std::nullopt,
                  .storedTwoWay = std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Counts each change signal of a coordinator.
struct Signals {
    // Each listed signal bumps a counter under a short name; a key appears only once its signal
    // fires, so an empty map means nothing fired.
    explicit Signals(SyncCoordinator& sync) {
        auto count = [&](auto signal, const char* name) {
            // Passing sync as the context object ties each connection's lifetime to the
            // coordinator. The lambda captures this, so the Signals object must stay alive while
            // the coordinator can emit.
            QObject::connect(&sync, signal, &sync, [this, name] { ++counts[name]; });
        };
        count(&SyncCoordinator::referenceChanged, "reference");
        count(&SyncCoordinator::targetsChanged, "targets");
        count(&SyncCoordinator::referenceStatusChanged, "referenceStatus");
        count(&SyncCoordinator::statesChanged, "states");
        count(&SyncCoordinator::twoWayTargetsChanged, "twoWayTargets");
        count(&SyncCoordinator::perfectSyncChanged, "perfectSync");
        count(&SyncCoordinator::safetyLevelChanged, "safetyLevel");
        count(&SyncCoordinator::pausedUntilChanged, "pausedUntil");
        count(&SyncCoordinator::historyChanged, "history");
        count(&SyncCoordinator::isBusyChanged, "isBusy");
        count(&SyncCoordinator::duplicateNoticeChanged, "duplicateNotice");
    }
    // Tests read counts with operator[], which gives zero for a signal that never fired.
    std::map<std::string, int> counts;
};

class SettingsTest : public ::testing::Test {
protected:
    testing::CoordinatorTestbed bed;

    // Safari reference, targets A, B and C (A and C two-way), each with a state.
    SyncCoordinator& startWithTargets() {
        // Seeded before start, so the coordinator starts with a ready Safari reference.
        bed.defaults().setString("syncReference", "safari");
        bed.defaults().setStringList("syncTargets", {"A", "B", "C"});
        bed.defaults().setStringList("twoWayTargets", {"A", "C"});
        SyncCoordinator& sync = bed.start();
        // Every target gets a distinct failed status, so tests can tell a kept state from one
        // reset to TargetState{}.
        for (std::string id : {"A", "B", "C"}) sync.setStatus(id, Status::failed("boom " + id));
        return sync;
    }
};

TEST_F(SettingsTest, EqualAssignmentsChangeNothing) {
    SyncCoordinator& sync = startWithTargets();
    Signals heard(sync);
    // Each setter below repeats the current value, including two-way on for A and off for B. None
    // of them may save, log, signal, request a run or reset states.
    sync.setReference(SyncReference::safari());
    sync.setTargets({"A", "B", "C"});
    sync.setTwoWayTargets({"A", "C"});
    sync.setTwoWay(true, "A");
    sync.setTwoWay(false, "B");
    sync.setPerfectSync(false);
    sync.setSafetyLevel(SafetyLevel::standard);
    bed.settle();
    EXPECT_TRUE(bed.log.lines.empty());
    EXPECT_TRUE(heard.counts.empty());
    EXPECT_TRUE(bed.runs.empty());
    EXPECT_EQ(sync.state("A").status, Status::failed("boom A"));
}

TEST_F(SettingsTest, ATargetChosenAsReferenceLeavesTheTargetsFirst) {
    SyncCoordinator& sync = startWithTargets();
    // A pending consent on another target shows that changing the reference clears every pending
    // consent, not just the removed target's.
    sync.pendingConsents["B"].removalsUpTo = 3;
    Signals heard(sync);
    // A is a two-way target, so it is taken out of both lists before the reference is saved,
    // giving the request order two-way, targets, reference.
    sync.setReference(SyncReference::profile("A"));

    EXPECT_EQ(bed.defaults().string("syncReference"), "profile:A");
    EXPECT_EQ(sync.targets(), (Strings{"B", "C"}));
    EXPECT_EQ(bed.defaults().stringList("syncTargets"), (Strings{"B", "C"}));
    EXPECT_EQ(sync.twoWayTargets(), Strings{"C"});
    EXPECT_EQ(bed.defaults().stringList("twoWayTargets"), Strings{"C"});
    EXPECT_EQ(bed.requests(), (Strings{"two-way changed", "targets changed", "reference changed"}));
    // Going from one ready reference to another logs no status line and emits no referenceStatus
    // signal.
    EXPECT_TRUE(bed.otherLines().empty()) << "ready stays ready";
    EXPECT_EQ(sync.states().size(), 2u);
    // The remaining targets lose their failed states and read as defaults.
    EXPECT_EQ(sync.state("B"), TargetState{});
    EXPECT_EQ(sync.state("C"), TargetState{});
    EXPECT_TRUE(sync.pendingConsents.empty());
    EXPECT_EQ(heard.counts["reference"], 1);
    EXPECT_EQ(heard.counts["targets"], 1);
    EXPECT_EQ(heard.counts["referenceStatus"], 0);

    // The first request started the run; the later ones marked one rerun.
    bed.settle();
    // So two runs follow three requested reasons, and the rerun's own reason is the last request
    // logged.
    EXPECT_EQ(bed.runs.size(), 2u);
    EXPECT_EQ(bed.requests().back(), "something changed during the last sync");
}

TEST_F(SettingsTest, NoReferenceLogsNotChosenAndResetsTheTargets) {
    SyncCoordinator& sync = startWithTargets();
    // Clearing the reference removes the key rather than storing a value. The status moves from
    // ready to notChosen, which is the only logged line, and states are reset while the targets
    // are kept.
    sync.setReference(std::nullopt);
    EXPECT_FALSE(bed.defaults().contains("syncReference"));
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::notChosen());
    EXPECT_EQ(bed.otherLines(), Strings{"Reference: notChosen"});
    EXPECT_EQ(bed.requests(), Strings{"reference changed"});
    EXPECT_EQ(sync.state("C"), TargetState{});
    EXPECT_EQ(sync.targets(), (Strings{"A", "B", "C"}));
}

TEST_F(SettingsTest, ReferenceStatusLogsItsDescriptionOnlyWhenItChanges) {
    // The description wraps the message in quotes without escaping the inner ones.
    EXPECT_EQ(ReferenceStatus::failed("No \"tree\"").description(), "failed(\"No \"tree\"\")");
    SyncCoordinator& sync = bed.start();
    // The first profile moves the status from notChosen to ready and logs once; the second keeps
    // it ready, so nothing more is logged.
    sync.setReference(SyncReference::profile("R"));
    sync.setReference(SyncReference::profile("S"));
    EXPECT_EQ(bed.otherLines(), Strings{"Reference: ready"});
}

TEST_F(SettingsTest, DroppingATwoWayTargetAsksForTwoWayFirst) {
    SyncCoordinator& sync = startWithTargets();
    // Dropping A takes it out of the two-way list first and then saves the targets; only A's state
    // is removed.
    sync.setTargets({"B", "C"});
    EXPECT_EQ(bed.requests(), (Strings{"two-way changed", "targets changed"}));
    EXPECT_EQ(sync.twoWayTargets(), Strings{"C"});
    EXPECT_EQ(sync.states().count("A"), 0u);
    EXPECT_EQ(sync.state("B").status, Status::failed("boom B")) << "the others keep their states";
}

TEST_F(SettingsTest, ReorderingSavesAndKeepsTheStates) {
    SyncCoordinator& sync = startWithTargets();
    // A pure reorder is still saved and requests a sync, but every target remains, so all states
    // are kept.
    sync.setTargets({"C", "A", "B"});
    EXPECT_EQ(bed.defaults().stringList("syncTargets"), (Strings{"C", "A", "B"}));
    EXPECT_EQ(bed.requests(), Strings{"targets changed"});
    EXPECT_EQ(sync.states().size(), 3u);
}

TEST_F(SettingsTest, RemovingEveryTargetEmptiesWhatBelongsToThem) {
    SyncCoordinator& sync = startWithTargets();
    // A pending consent for a removed target is discarded together with its state.
    sync.pendingConsents["A"].takeOver = true;
    sync.setTargets({});
    EXPECT_EQ(bed.defaults().stringList("syncTargets"), Strings{});
    EXPECT_TRUE(sync.states().empty());
    EXPECT_TRUE(sync.twoWayTargets().empty());
    EXPECT_TRUE(sync.pendingConsents.empty());
    EXPECT_EQ(bed.requests(), (Strings{"two-way changed", "targets changed"}));
}

TEST_F(SettingsTest, NewTargetsGetNoEntry) {
    SyncCoordinator& sync = startWithTargets();
    sync.setTargets({"A", "B", "C", "D"});
    EXPECT_EQ(sync.states().count("D"), 0u);
    // Reading a target that has no entry returns a default TargetState without creating one, as
    // the count check before and after shows.
    EXPECT_EQ(sync.state("D"), TargetState{});
    EXPECT_EQ(sync.states().count("D"), 0u);
}

TEST_F(SettingsTest, SwitchesSaveOnceAndAskForASync) {
    SyncCoordinator& sync = startWithTargets();
    Signals heard(sync);
    sync.setPerfectSync(true);
    // The repeated value is a no-op, so perfect sync saves once, signals once and requests once.
    sync.setPerfectSync(true);
    sync.setSafetyLevel(SafetyLevel::cautious);
    // B is appended as two-way and A is then removed, giving the saved order C, B, and each toggle
    // makes its own request.
    sync.setTwoWay(true, "B");
    sync.setTwoWay(false, "A");
    EXPECT_EQ(bed.defaults().boolean("perfectSync"), true);
    EXPECT_EQ(bed.defaults().string("safetyLevel"), "cautious");
    EXPECT_EQ(bed.defaults().stringList("twoWayTargets"), (Strings{"C", "B"}));
    EXPECT_EQ(bed.requests(),
              (Strings{"perfect sync changed", "safety level changed", "two-way changed", "two-way changed"}));
    EXPECT_EQ(heard.counts["perfectSync"], 1);
    EXPECT_EQ(heard.counts["twoWayTargets"], 2);
    EXPECT_EQ(sync.state("A").status, Status::failed("boom A")) << "states are not reset";
}

TEST_F(SettingsTest, TwoWayNeedsABrowserReferenceButNotATarget) {
    SyncCoordinator& sync = startWithTargets();
    // isTwoWay also depends on the reference: with a Safari reference it is false even for a
    // stored two-way target.
    EXPECT_FALSE(sync.isTwoWay("A")) << "Safari reference";
    sync.setReference(SyncReference::profile("R"));
    EXPECT_TRUE(sync.isTwoWay("A"));
    EXPECT_FALSE(sync.isTwoWay("B"));
    // Z is not a target, yet setTwoWay accepts it and isTwoWay reports it.
    sync.setTwoWay(true, "Z");
    EXPECT_TRUE(sync.isTwoWay("Z"));
}

TEST_F(SettingsTest, LastChangeIsTheNewestAppliedEntry) {
    SyncCoordinator& sync = bed.start();
    // With no history recorded there is no last change.
    EXPECT_EQ(sync.lastChange(), nullptr);
    sync.record(SyncHistoryEntry(sync.now(), "A", SyncHistoryEntry::Kind::applied, SyncSummary{1, 0, 0, 0}));
    sync.record(SyncHistoryEntry(sync.now(), "A", SyncHistoryEntry::Kind::applied, SyncSummary{0, 0, 0, 2}, "Cleanup"));
    // The upToDate entry recorded last is skipped, so lastChange is the second applied entry, the
    // one whose detail is "Cleanup".
    sync.record(SyncHistoryEntry(sync.now(), "A", SyncHistoryEntry::Kind::upToDate));
    ASSERT_NE(sync.lastChange(), nullptr);
    EXPECT_EQ(sync.lastChange()->detail, "Cleanup");
}

TEST_F(SettingsTest, DuplicateNoticeIsSetByARenewalAndClearedByNewTargets) {
    SyncCoordinator& sync = startWithTargets();
    Signals heard(sync);
    sync.profileDuplicated("A");
    EXPECT_TRUE(sync.duplicateNotice()) << "set although targets remain";
    // An unlisted ID neither clears the notice nor signals again, so the count stays at one.
    sync.profileDuplicated("stranger");
    EXPECT_EQ(heard.counts["duplicateNotice"], 1);
    // Emptying the targets keeps the notice; only a non-empty new list clears it, which is the
    // second signal.
    sync.setTargets({});
    EXPECT_TRUE(sync.duplicateNotice()) << "an empty list leaves it";
    sync.setTargets({"B"});
    EXPECT_FALSE(sync.duplicateNotice());
    EXPECT_EQ(heard.counts["duplicateNotice"], 2);
}

TEST_F(SettingsTest, StatusWritesCreateTheEntryAndSignalOnlyChanges) {
    SyncCoordinator& sync = bed.start();
    Signals heard(sync);
    // The first write creates A's entry and signals, and the identical second write does not.
    // updateState then signals once more, making two in all.
    sync.setStatus("A", Status::syncing());
    sync.setStatus("A", Status::syncing());
    sync.updateState("A", [](TargetState& state) { state.keptForNewContent = 2; });
    EXPECT_EQ(heard.counts["states"], 2);
    EXPECT_EQ(sync.state("A").keptForNewContent, 2);
}

}  // namespace
}  // namespace quendral
