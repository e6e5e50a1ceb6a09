#include "core/cleanup/removal_approval.h"

#include <gtest/gtest.h>

#include "core/running/sync_run_error.h"
#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

LinkRecord linkTo(std::string chromeID) {
    return {std::move(chromeID), "t", "https://x.example/", "t", "https://x.example/", std::nullopt};
}

SyncState::Profile profileBuiltOn(std::optional<std::string> reference, std::vector<std::string> approved = {}) {
    SyncState::Profile profile;
    profile.reference = std::move(reference);
    profile.links = {{"r1", linkTo("c1")}, {"r2", linkTo("c2")}, {"r10", linkTo("10")}, {"r9", linkTo("9")}};
    profile.approvedRemovals = std::move(approved);
    return profile;
}

class RemovalApprovalTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    SyncStateStore store{folder / "support/state.json"};

    void approve(std::set<std::string, CanonicalLess> removed, const SyncReference& reference,
                 std::vector<std::string> targets) {
        BookmarkCleanup::approveRemovals(store, removed, reference, targets);
    }
};

TEST_F(RemovalApprovalTest, EmptySetTouchesNothingEvenWhenUnreadable) {
    files::writeAtomically(store.url, "not json");
    EXPECT_NO_THROW(approve({}, SyncReference::profile("Default"), {"T1"}));
    EXPECT_EQ(files::readFile(store.url), "not json");

    testing::TemporaryFolder empty;
    SyncStateStore missing{empty / "state.json"};
    BookmarkCleanup::approveRemovals(missing, {}, SyncReference::safari(), {"T1"});
    EXPECT_FALSE(std::filesystem::exists(missing.url));
}

TEST_F(RemovalApprovalTest, ApprovesOnlyTargetsBuiltOnTheSameReference) {
    SyncState state;
    state.profiles["same"] = profileBuiltOn("profile:Default", {"c2", "old", "9"});
    state.profiles["other"] = profileBuiltOn("profile:Work");
    state.profiles["safari"] = profileBuiltOn(std::nullopt);
    state.profiles["notTarget"] = profileBuiltOn("profile:Default");
    state.profiles["noLinks"] = SyncState::Profile();
    state.profiles["noLinks"].reference = "profile:Default";
    store.save(state);

    approve({"r1", "r2", "r10", "r9", "unlinked"}, SyncReference::profile("Default"),
            {"same", "other", "safari", "missing", "noLinks"});

    SyncState after = store.load();
    EXPECT_EQ(after.profiles["same"].approvedRemovals, (std::vector<std::string>{"10", "9", "c1", "c2", "old"}));
    EXPECT_TRUE(after.profiles["other"].approvedRemovals.empty());
    EXPECT_TRUE(after.profiles["safari"].approvedRemovals.empty());
    EXPECT_TRUE(after.profiles["notTarget"].approvedRemovals.empty());
    EXPECT_EQ(after.profiles.count("missing"), 0u);
    // Everything else as it was.
    after.profiles["same"].approvedRemovals = state.profiles["same"].approvedRemovals;
    EXPECT_EQ(after, state);
}

TEST_F(RemovalApprovalTest, StoredReferencesThatCountAsSafari) {
    SyncState state;
    for (const char* stored : {"safari", "Safari", "profile:", "something"}) {
        state.profiles[stored] = profileBuiltOn(std::string(stored));
    }
    state.profiles["absent"] = profileBuiltOn(std::nullopt);
    store.save(state);

    approve({"r1"}, SyncReference::safari(), {"safari", "Safari", "profile:", "something", "absent"});

    for (const auto& [id, profile] : store.load().profiles) {
        EXPECT_EQ(profile.approvedRemovals, std::vector<std::string>{"c1"}) << id;
    }
}

TEST_F(RemovalApprovalTest, SavesEvenWhenNothingChanged) {
    approve({"r1"}, SyncReference::safari(), {"T1"});
    EXPECT_EQ(store.load(), SyncState());
    EXPECT_TRUE(std::filesystem::exists(store.url));
}

TEST_F(RemovalApprovalTest, UnreadableStateThrowsAndWritesNothing) {
    files::writeAtomically(store.url, R"({"profiles":{},"version":2})");
    try {
        approve({"r1"}, SyncReference::safari(), {"T1"});
        FAIL() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::state);
        ASSERT_TRUE(error.stateError);
        EXPECT_EQ(error.stateError->kind, SyncStateError::Kind::unreadable);
    }
    EXPECT_EQ(files::readFile(store.url), R"({"profiles":{},"version":2})");
}

TEST_F(RemovalApprovalTest, SaveFailureThrowsWriteFailed) {
    // Loads as missing, but no folder can be made there, not even by root.
    SyncStateStore unwritable{"/proc/quendral-absent/state.json"};
    try {
        BookmarkCleanup::approveRemovals(unwritable, {"r1"}, SyncReference::safari(), {});
        FAIL() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::state);
        ASSERT_TRUE(error.stateError);
        EXPECT_EQ(error.stateError->kind, SyncStateError::Kind::writeFailed);
    }
}

}  // namespace
}  // namespace quendral
