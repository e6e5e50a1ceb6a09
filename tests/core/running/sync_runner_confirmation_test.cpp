/*
 * Tests how SyncRunner::confirmationRequest decides whether a sync plan must wait for the user,
 * and what the request it returns carries. Each DecisionCase becomes a plan through planOf, a
 * consent through startingWith or upTo, and a set of approved ids. The returned reason, or none,
 * is then compared with the case's expected one. The last two tests check the counts copied into a
 * request and that the limits come from the runner's own planner.
 */
#include <gtest/gtest.h>

#include "core/running/sync_runner.h"

namespace quendral {
namespace {

using Reason = ConfirmationRequest::Reason;

// The target folders every case treats as current; a consent started on these waives a pending
// reason, while another id or the flipped last flag keeps it.
const TargetFolders current{"1", "2", false};

struct DecisionCase {
    const char* name;
    std::optional<Reason> pending;
    SyncConsent consent;
    int removed;   // ids the plan removes, also its summary's count unless summaryRemoved is set
    int approved;  // how many of them were approved before
    int changes;   // updates (moves half of them, rounded down)
    // Becomes trustedLinks, the base of the fractional limits; with zero, only the absolute limits
    // of 20 removals and 50 changes remain.
    int trusted;
    std::optional<Reason> expected;
    // Lets the summary count differ from the removed ids: with 40 ids, a summary of 3 and consent
    // up to 3, no request follows, so consent is compared with the summary.
    std::optional<int> summaryRemoved = std::nullopt;
};

// Removed ids are "r0", "r1"… so the approved set in the test can match them; 51 changes give 25
// moved and 26 updated.
SyncPlan planOf(const DecisionCase& c) {
    SyncPlan plan;
    for (int i = 0; i < c.removed; ++i) plan.removedIDs.insert("r" + std::to_string(i));
    plan.summary.removed = c.summaryRemoved.value_or(c.removed);
    plan.summary.moved = c.changes / 2;
    plan.summary.updated = c.changes - plan.summary.moved;
    plan.trustedLinks = c.trusted;
    return plan;
}

SyncConsent startingWith(TargetFolders folders) {
    SyncConsent consent;
    consent.start = folders;
    return consent;
}

SyncConsent upTo(int removals, int changes) {
    SyncConsent consent;
    consent.removalsUpTo = removals;
    consent.changesUpTo = changes;
    return consent;
}

class ConfirmationDecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(ConfirmationDecisionTest, DecidesAtTheStandardLimits) {
    const DecisionCase& c = GetParam();
    SyncRunner runner{.stateStore = SyncStateStore("state.json"), .backupStore = BackupStore("backups")};
    // "elsewhere" is outside every plan: with 30 removed and 9 approved the count is 21 and still
    // over 20, so approvals count only where they match a removed id.
    std::set<std::string, CanonicalLess> approved{"elsewhere"};
    for (int i = 0; i < c.approved; ++i) approved.insert("r" + std::to_string(i));
    std::optional<ConfirmationRequest> request =
        runner.confirmationRequest(planOf(c), c.pending, current, c.consent, approved);
    // Compares reasons only, so a missing request must match an expected nullopt.
    EXPECT_EQ(request ? std::optional<Reason>(request->reason) : std::nullopt, c.expected);
}

const TargetFolders accountFlipped{"1", "2", true};

// The cases pin the standard limits: more than 20 removals or 50 changes always ask; at least 5
// removals above 10% of trusted links ask (5 of 40, not 5 of 50); at least 20 changes above 25%
// ask (20 of 79, not 20 of 80); removals are tested before changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmationDecisionTest,
    ::testing::Values(
        DecisionCase{"PendingWithoutConsentEvenForAnEmptyPlan", Reason::firstSync, SyncConsent::none, 0, 0, 0, 0,
                     Reason::firstSync},
        DecisionCase{"StartWithAnotherAccountFlagKeepsTheReason", Reason::targetFoldersChanged,
                     startingWith(accountFlipped), 0, 0, 0, 0, Reason::targetFoldersChanged},
        DecisionCase{"StartWithAnotherIdKeepsTheReason", Reason::chromeContentChanged,
                     startingWith({"1", "3", false}), 0, 0, 0, 0, Reason::chromeContentChanged},
        DecisionCase{"StartOfTheseFoldersWaivesTheReason", Reason::firstSync, startingWith(current), 3, 0, 5, 0,
                     std::nullopt},
        DecisionCase{"WaivedReasonStillMeetsTheBrakes", Reason::firstSync, startingWith(current), 25, 0, 0, 0,
                     Reason::largeRemoval},
        DecisionCase{"TwentyRemovals", std::nullopt, SyncConsent::none, 20, 0, 0, 200, std::nullopt},
        DecisionCase{"TwentyOneRemovals", std::nullopt, SyncConsent::none, 21, 0, 0, 200, Reason::largeRemoval},
        DecisionCase{"FiftyChanges", std::nullopt, SyncConsent::none, 0, 0, 50, 200, std::nullopt},
        DecisionCase{"FiftyOneChanges", std::nullopt, SyncConsent::none, 0, 0, 51, 200, Reason::largeChange},
        DecisionCase{"FourRemovalsBelowTheFractionMinimum", std::nullopt, SyncConsent::none, 4, 0, 0, 40,
                     std::nullopt},
        DecisionCase{"FiveRemovalsOfFortyTrusted", std::nullopt, SyncConsent::none, 5, 0, 0, 40,
                     Reason::largeRemoval},
        DecisionCase{"FourOfFourTrusted", std::nullopt, SyncConsent::none, 4, 0, 0, 4, std::nullopt},
        DecisionCase{"FiveOfFiftyIsExactlyTenPercent", std::nullopt, SyncConsent::none, 5, 0, 0, 50, std::nullopt},
        DecisionCase{"NineteenChangesBelowTheMinimum", std::nullopt, SyncConsent::none, 0, 0, 19, 20, std::nullopt},
        DecisionCase{"TwentyChangesOfSeventyNineTrusted", std::nullopt, SyncConsent::none, 0, 0, 20, 79,
                     Reason::largeChange},
        DecisionCase{"TwentyChangesOfEightyTrustedIsAQuarter", std::nullopt, SyncConsent::none, 0, 0, 20, 80,
                     std::nullopt},
        DecisionCase{"NoTrustedLinksOnlyAbsoluteLimits", std::nullopt, SyncConsent::none, 20, 0, 50, 0,
                     std::nullopt},
        DecisionCase{"RemovalsWithinConsentSkipTheRemovalTest", std::nullopt, upTo(30, 0), 30, 0, 0, 0,
                     std::nullopt},
        DecisionCase{"RemovalsWithinConsentStillTestChanges", std::nullopt, upTo(30, 0), 30, 0, 60, 0,
                     Reason::largeChange},
        DecisionCase{"AllRemovalsApproved", std::nullopt, SyncConsent::none, 30, 30, 0, 0, std::nullopt},
        DecisionCase{"CountIsRemovedIdsMinusApproved", std::nullopt, SyncConsent::none, 30, 9, 0, 0,
                     Reason::largeRemoval},
        DecisionCase{"CountIsRemovedIdsMinusApprovedBelow", std::nullopt, SyncConsent::none, 30, 10, 0, 0,
                     std::nullopt},
        DecisionCase{"SummaryWithinConsentButMoreIds", std::nullopt, upTo(3, 0), 40, 0, 0, 0, std::nullopt, 3},
        DecisionCase{"ChangesEqualToConsentAreNotTested", std::nullopt, upTo(0, 60), 0, 0, 60, 0, std::nullopt},
        DecisionCase{"ChangesAboveConsentAreTested", std::nullopt, upTo(0, 60), 0, 0, 61, 0, Reason::largeChange},
        DecisionCase{"RemovalBeforeChange", std::nullopt, SyncConsent::none, 21, 0, 51, 0, Reason::largeRemoval}),
    [](const auto& info) { return info.param.name; });

// Consent starts flipped folders, so the firstSync reason stays and the request is built.
TEST(ConfirmationDecisionTest, TheRequestCarriesThePlansCountsAndTheCurrentFolders) {
    SyncRunner runner{.stateStore = SyncStateStore("state.json"), .backupStore = BackupStore("backups")};
    SyncPlan plan;
    plan.summary = {4, 3, 2, 1};
    plan.removedIDs = {"9"};
    // Only the two existing node refs count as linkedExisting; the created one does not.
    plan.links = {{"a", ChromeNodeRef::existing("10")},
                  {"b", ChromeNodeRef::created("new-1")},
                  {"c", ChromeNodeRef::existing("11")}};
    plan.chromeOnlyBookmarks = 5;
    plan.chromeOnlyRemoved = 6;
    plan.movedFromOtherFolders = 7;
    plan.chromeOnlyCopies = 8;
    plan.trustedLinks = 2;
    std::optional<ConfirmationRequest> request =
        runner.confirmationRequest(plan, Reason::firstSync, current, startingWith(accountFlipped), {});
    ASSERT_TRUE(request);
    ConfirmationRequest expected;
    expected.reason = Reason::firstSync;
    expected.summary = {4, 3, 2, 1};
    expected.linkedExisting = 2;
    expected.chromeOnlyBookmarks = 5;
    // The request names the current folders, not the ones the consent started with.
    expected.targets = current;
    expected.chromeOnlyRemoved = 6;
    expected.movedFromOtherFolders = 7;
    expected.chromeOnlyCopies = 8;
    expected.towardReference = false;
    EXPECT_EQ(*request, expected);
}

TEST(ConfirmationDecisionTest, UsesTheRunnersOwnLimits) {
    // The cautious limits are set through the planner; the same plan later meets relaxed limits.
    SyncRunner runner{.stateStore = SyncStateStore("state.json"),
                      .backupStore = BackupStore("backups"),
                      .planner = SafariToChromePlanner(SafetyLevels::limits(SafetyLevel::cautious))};
    SyncPlan plan;
    // Eleven removals against zero trusted links, so only the absolute limits apply: they exceed
    // the cautious one but not the relaxed one.
    for (int i = 0; i < 11; ++i) plan.removedIDs.insert("r" + std::to_string(i));
    plan.summary.removed = 11;
    // Dereferences the optional directly, so a missing request would be undefined rather than a
    // clean failure.
    EXPECT_EQ(runner.confirmationRequest(plan, std::nullopt, current, SyncConsent::none, {})->reason,
              Reason::largeRemoval);
    // Replacing the planner changes the next decision, so the limits are read on each call.
    runner.planner = SafariToChromePlanner(SafetyLevels::limits(SafetyLevel::relaxed));
    EXPECT_FALSE(runner.confirmationRequest(plan, std::nullopt, current, SyncConsent::none, {}));
}

}  // namespace
}  // namespace quendral
