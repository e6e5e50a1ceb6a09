/*
 * Tests SyncConsent::confirming, which turns a ConfirmationRequest the user accepted into the
 * consent a run carries. It also covers the request's reason names and account flag, equality of
 * SyncOutcome and SyncResult, and SyncRunError's constructors. Consent fields are, in order:
 * target folders, removals, Chrome-only copies, whether copies are removed, a fifth flag, and
 * towardReference.
 */
#include "core/running/sync_consent.h"

#include <gtest/gtest.h>

#include "core/running/sync_outcome.h"
#include "core/running/sync_run_error.h"

namespace quendral {
namespace {

using Reason = ConfirmationRequest::Reason;

// Target folders "1" and "2", with syncing through the account on.
const TargetFolders folders{"1", "2", true};

// 4 removals, 2 updates, 3 moves, 5 copies.
ConfirmationRequest request(Reason reason, bool towardReference = false) {
    ConfirmationRequest result;
    result.reason = reason;
    // SyncSummary fields run added, updated, moved, removed, so this is 7 added, 2 updated, 3
    // moved and 4 removed.
    result.summary = {7, 2, 3, 4};
    result.targets = folders;
    result.chromeOnlyCopies = 5;
    result.towardReference = towardReference;
    return result;
}

TEST(SyncConsentTest, NoneIsTheEmptyConsent) {
    // none carries no target folders, zero counts and every flag off.
    EXPECT_EQ(SyncConsent::none, (SyncConsent{std::nullopt, 0, 0, false, false, false}));
}

struct ConfirmingCase {
    const char* name;
    ConfirmationRequest request;
    bool removingCopies;
    SyncConsent expected;
};

class SyncConsentConfirmingTest : public ::testing::TestWithParam<ConfirmingCase> {};

TEST_P(SyncConsentConfirmingTest, CarriesWhatTheUserSaw) {
    const ConfirmingCase& c = GetParam();
    EXPECT_EQ(SyncConsent::confirming(c.request, c.removingCopies), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncConsentConfirmingTest,
    ::testing::Values(
        ConfirmingCase{"FirstSync", request(Reason::firstSync), false, {folders, 4, 5, false, false, false}},
        ConfirmingCase{"FirstSyncRemovingCopies", request(Reason::firstSync), true, {folders, 9, 5, true, false, false}},
        ConfirmingCase{"FoldersChanged", request(Reason::targetFoldersChanged), false,
                       {folders, 4, 5, false, false, false}},
        ConfirmingCase{"ContentChanged", request(Reason::chromeContentChanged), false,
                       {folders, 4, 5, false, false, false}},
        ConfirmingCase{"LargeRemovalHasNoStart", request(Reason::largeRemoval), false,
                       {std::nullopt, 4, 5, false, false, false}},
        ConfirmingCase{"LargeChangeHasNoStart", request(Reason::largeChange), true,
                       {std::nullopt, 9, 5, true, false, false}},
        ConfirmingCase{"TwoWayStartTowardReference", request(Reason::twoWayStart, true), false,
                       {std::nullopt, 4, 5, false, false, true}},
        ConfirmingCase{"FirstSyncTowardReference", request(Reason::firstSync, true), false,
                       {std::nullopt, 4, 5, false, false, true}}),
    [](const auto& info) { return info.param.name; });

TEST(ConfirmationRequestTest, SyncsWithAccountFollowsItsFolders) {
    ConfirmationRequest r = request(Reason::firstSync);
    EXPECT_TRUE(r.syncsWithAccount());
    // syncsWithAccount reads the flag in the request's target folders rather than a copy of its
    // own.
    r.targets.syncsWithAccount = false;
    EXPECT_FALSE(r.syncsWithAccount());
}

TEST(ConfirmationRequestTest, ReasonNamesRoundTrip) {
    for (Reason reason : {Reason::firstSync, Reason::targetFoldersChanged, Reason::chromeContentChanged,
                          Reason::largeRemoval, Reason::largeChange, Reason::twoWayStart}) {
        EXPECT_EQ(ConfirmationRequest::reasonNamed(ConfirmationRequest::reasonName(reason)), reason);
    }
    EXPECT_STREQ(ConfirmationRequest::reasonName(Reason::chromeContentChanged), "chromeContentChanged");
    // Names are matched exactly, so the capitalised "FirstSync" gives no reason.
    EXPECT_FALSE(ConfirmationRequest::reasonNamed("FirstSync"));
}

TEST(SyncOutcomeTest, ComparesCaseAndPayload) {
    EXPECT_EQ(SyncOutcome::standby("Office"), SyncOutcome::standby("Office"));
    EXPECT_NE(SyncOutcome::standby("Office"), SyncOutcome::standby("Home"));
    EXPECT_EQ(SyncOutcome::upToDate(), SyncOutcome::upToDate());
    EXPECT_NE(SyncOutcome::upToDate(), SyncOutcome::applied({}));
    // An empty standby payload still differs from upToDate: the case is compared as well as the
    // payload.
    EXPECT_NE(SyncOutcome::upToDate(), SyncOutcome::standby(""));
    EXPECT_NE(SyncOutcome::applied({1, 0, 0, 0}), SyncOutcome::applied({0, 0, 0, 1}));
    EXPECT_NE(SyncOutcome::needsConfirmation(request(Reason::firstSync)),
              SyncOutcome::needsConfirmation(request(Reason::largeChange)));
    // SyncResult equality takes in the outcome and all three counts. Changing keptForNewContent
    // alone makes the results differ.
    SyncResult a{SyncOutcome::upToDate(), 1, 2, 3};
    SyncResult b = a;
    EXPECT_EQ(a, b);
    b.keptForNewContent = 0;
    EXPECT_NE(a, b);
}

TEST(SyncRunErrorTest, SaysHowManyOperationsRan) {
    EXPECT_EQ(SyncRunError::tooFewOperations(3, 5).text, "only 3 of 5 operations ran");
    // A negative count of operations that ran is written as 0.
    EXPECT_EQ(SyncRunError::tooFewOperations(-2, 1).text, "only 0 of 1 operations ran");
    // tooFewOperations is just applyFailed with a fixed text, so the two compare equal.
    EXPECT_EQ(SyncRunError::tooFewOperations(3, 5), SyncRunError::applyFailed("only 3 of 5 operations ran"));
    EXPECT_EQ(SyncRunError::tooFewOperations(3, 5).kind, SyncRunError::Kind::applyFailed);
    SyncRunError state = SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::writeFailed, "disk full"));
    EXPECT_EQ(state.kind, SyncRunError::Kind::state);
    EXPECT_EQ(state.stateError->text, "disk full");
}

}  // namespace
}  // namespace quendral
