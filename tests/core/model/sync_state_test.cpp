/*
 * Tests SyncStateStore, which saves and loads SyncState as pretty JSON text with sorted keys. It
 * checks that before- and after-save callbacks run around the write, and that a missing file loads
 * as an empty version 1 state without creating folders. Further cases cover a full round trip,
 * defaults written for an empty profile, nulls read as absent, and dates truncated to whole
 * seconds. Every malformed input yields one "unknown format" error, while file-system failures
 * carry the system text. Last come the byte equality of encoded() with the sorted pretty writer,
 * the default location and the fallback of a profile's reference to safari.
 */
#include "core/model/sync_state_store.h"

#include <limits>

#include <gtest/gtest.h>

#include "core/support/atomic_file.h"
#include "core/support/json_writer.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// Builds a Date from whole epoch seconds; 1741943702 is the value the round-trip and date tests
// expect back.
Date at(std::int64_t seconds) {
    return Date{std::chrono::seconds{seconds}};
}

// Sets every Profile field, so the round trip covers each key. Pending "new-2" has the created
// "new-1" as parent, so both ChromeNodeRef kinds are written. A second, empty "Default" profile is
// why callbacks report 2 profiles.
SyncState fullState() {
    SyncState::Profile profile;
    profile.links["s1"] = {"10", "Docs", "https://a/b", "Docs", "https://a/b", 1700000000123.5};
    profile.links["s2"] = {"11", "Folder", std::nullopt, "Folder", std::nullopt, std::nullopt};
    profile.targets = TargetFolders{"1", "2", true};
    InFlightApply apply;
    apply.requestID = "R-1";
    apply.pending["new-1"] = {"s3", "New", "https://n/", ChromeNodeRef::existing("1"), "New", "https://n/"};
    apply.pending["new-2"] = {"s4", "Sub", std::nullopt, ChromeNodeRef::created("new-1"), "Sub", std::nullopt};
    apply.positions = {{"new-1", 0}, {"new-2", 3}};
    apply.lastKnownID = 42;
    profile.inFlight = apply;
    profile.pendingAdoption = true;
    profile.rejectedURLs = {"javascript:x", "chrome://settings"};
    profile.approvedRemovals = {"77"};
    profile.parkedLinks["local"]["s9"] = {"90", "Parked", std::nullopt, "Parked", std::nullopt, 5.0};
    profile.inherited = true;
    profile.lastSync = at(1741943702);
    profile.reference = "profile:Default";
    profile.structure = TextMap<std::vector<std::string>>{{"bar", {"s1", "s2"}}, {"other", {}}};
    profile.twoWay = true;
    return SyncState({{"Profile 1", profile}, {"Default", SyncState::Profile()}});
}

class SyncStateStoreTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // The "support" folder does not exist yet: load must not create it, and save must.
    SyncStateStore store{folder / "support/state.json"};

    void write(const std::string& text) { files::writeAtomically(store.url, text); }

    // Returns the thrown error. If load succeeds, it records a failure and returns a placeholder.
    SyncStateError loadError() {
        try {
            store.load();
        } catch (const SyncStateError& error) {
            return error;
        }
        ADD_FAILURE() << "loaded without error";
        return {SyncStateError::Kind::writeFailed, ""};
    }
};

// A throwing beforeSave leaves the earlier file in place. afterSave runs once the new file is
// written, so a throw there keeps the new content.
TEST_F(SyncStateStoreTest, SaveCallbacksSeeTheStateAndCanStopTheSave) {
    std::vector<std::string> calls;
    store.beforeSave = [&](const SyncState& state) { calls.push_back("before " + std::to_string(state.profiles.size())); };
    store.afterSave = [&](const SyncState& state) {
        calls.push_back("after " + std::to_string(state.profiles.size()));
        EXPECT_EQ(store.load(), state) << "written before the after callback";
    };
    store.save(fullState());
    EXPECT_EQ(calls, (std::vector<std::string>{"before 2", "after 2"}));

    struct Crash {};
    store.beforeSave = [](const SyncState&) { throw Crash(); };
    store.afterSave = nullptr;
    EXPECT_THROW(store.save(SyncState()), Crash);
    EXPECT_EQ(store.load(), fullState()) << "nothing written";
    store.beforeSave = nullptr;
    store.afterSave = [](const SyncState&) { throw Crash(); };
    EXPECT_THROW(store.save(SyncState()), Crash);
    EXPECT_EQ(store.load(), SyncState()) << "written before the crash";
}

// The exact empty text shows sorted keys, two-space indent and no trailing newline.
TEST_F(SyncStateStoreTest, MissingFileIsAnEmptyStateAndCreatesNothing) {
    EXPECT_EQ(store.load(), SyncState());
    EXPECT_EQ(store.load().version, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "support"));
    store.save(SyncState());
    EXPECT_EQ(files::readFile(store.url), "{\n  \"profiles\": {},\n  \"version\": 1\n}");
}

TEST_F(SyncStateStoreTest, FullStateRoundTrips) {
    store.save(fullState());
    EXPECT_EQ(store.load(), fullState());
    std::string text = files::readFile(store.url);
    EXPECT_NE(text.find("\"lastSync\": \"2025-03-14T09:15:02Z\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"safariURL\": \"https:\\/\\/a\\/b\""), std::string::npos);
    EXPECT_NE(text.find("\"parent\": {\n"), std::string::npos);
    EXPECT_NE(text.find("\"created\": {\n"), std::string::npos);
    EXPECT_LT(text.find("\"Default\""), text.find("\"Profile 1\""));
}

// An empty profile object loads as a default Profile. Saving writes every non-optional key with
// its default, while the optional ones (targets, inFlight, lastSync and the like) are left out.
TEST_F(SyncStateStoreTest, EmptyProfileTakesDefaultsAndWritesItsKeys) {
    write(R"({"version": 1, "profiles": {"p": {}}})");
    SyncState state = store.load();
    EXPECT_EQ(state, SyncState({{"p", SyncState::Profile()}}));
    store.save(state);
    EXPECT_EQ(files::readFile(store.url), R"({
  "profiles": {
    "p": {
      "approvedRemovals": [],
      "inherited": false,
      "links": {},
      "parkedLinks": {},
      "pendingAdoption": false,
      "rejectedURLs": [],
      "twoWay": false
    }
  },
  "version": 1
})");
}

// A null lastKnownID reads as INT64_MAX and null positions as an empty map, written back as {}.
// Unknown keys "extra" and "future" are lost on resave.
TEST_F(SyncStateStoreTest, NullsReadAsAbsentAndUnknownKeysAreDropped) {
    write(R"({"version": 1, "extra": 3, "profiles": {"p": {"targets": null, "links": null, "lastSync": null,
             "inFlight": {"requestID": "r", "pending": {}, "positions": null, "lastKnownID": null}, "future": true}}})");
    SyncState::Profile expected;
    expected.inFlight = InFlightApply{"r", {}, {}, INT64_MAX};
    EXPECT_EQ(store.load(), SyncState({{"p", expected}}));
    store.save(store.load());
    std::string text = files::readFile(store.url);
    EXPECT_NE(text.find("\"lastKnownID\": 9223372036854775807"), std::string::npos);
    EXPECT_NE(text.find("\"positions\": {}"), std::string::npos);
    EXPECT_EQ(text.find("future"), std::string::npos);
}

// The 987ms are dropped on save. A timestamp with a +01:00 offset reads as the same instant as the
// UTC one.
TEST_F(SyncStateStoreTest, DatesKeepWholeSeconds) {
    SyncState::Profile profile;
    profile.lastSync = at(1741943702) + 987ms;
    store.save(SyncState({{"p", profile}}));
    EXPECT_EQ(store.load().profiles.at("p").lastSync, at(1741943702));
    write(R"({"version": 1, "profiles": {"p": {"lastSync": "2025-03-14T10:15:02+01:00"}}})");
    EXPECT_EQ(store.load().profiles.at("p").lastSync, at(1741943702));
}

// Each text maps to the same unreadable "unknown format" error. The cases are: empty or non-JSON
// text, a non-object, a wrong, missing or fractional version, missing required keys, a parent
// naming both kinds, wrong value types, fractional seconds, a non-ISO date, a fractional
// lastKnownID, a string date and invalid UTF-8 in a key.
TEST_F(SyncStateStoreTest, UndecodableFilesAreUnknownFormat) {
    const std::vector<std::string> texts = {
        "",
        "not json",
        "[]",
        R"({"version": 2, "profiles": {}})",
        R"({"profiles": {}})",
        R"({"version": 1})",
        R"({"version": 1.0, "profiles": {}})",
        R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "safariTitle": "t"}}}}})",
        R"({"version": 1, "profiles": {"p": {"inFlight": {"requestID": "r", "pending": {"c": {"safariID": "s",
            "safariTitle": "t", "sentTitle": "t", "parent": {"existing": {"_0": "1"}, "created": {"_0": "c"}}}}}}}})",
        R"({"version": 1, "profiles": {"p": {"inFlight": {"requestID": "r"}}}})",
        R"({"version": 1, "profiles": {"p": {"twoWay": 1}}})",
        R"({"version": 1, "profiles": {"p": {"rejectedURLs": ["a", 2]}}})",
        R"({"version": 1, "profiles": {"p": {"targets": {"bookmarksBar": "1", "other": "2"}}}})",
        R"({"version": 1, "profiles": {"p": {"lastSync": "2025-03-14T09:15:02.5Z"}}})",
        R"({"version": 1, "profiles": {"p": {"lastSync": "14 March 2025"}}})",
        R"({"version": 1, "profiles": {"p": {"structure": {"a": "b"}}}})",
        R"({"version": 1, "profiles": {"p": {"inFlight": {"requestID": "r", "pending": {}, "lastKnownID": 1.5}}}})",
        R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "safariTitle": "t",
            "chromeTitle": "t", "chromeDateAdded": "5"}}}}})",
        "{\"version\": 1, \"profiles\": {\"p\xFF\": {}}}",
    };
    for (const auto& text : texts) {
        write(text);
        EXPECT_EQ(loadError(), SyncStateError(SyncStateError::Kind::unreadable, "unknown format")) << text;
    }
}

// A directory at the state path loads as "Is a directory". A file where the support folder belongs
// fails the save with "Not a directory" and is left untouched.
TEST_F(SyncStateStoreTest, ReadAndWriteFailuresCarryTheSystemText) {
    std::filesystem::create_directories(store.url);
    EXPECT_EQ(loadError(), SyncStateError(SyncStateError::Kind::unreadable, "Is a directory"));

    testing::TemporaryFolder other;
    files::writeAtomically(other / "support", "a file where the folder should be");
    SyncStateStore blocked(other / "support/state.json");
    try {
        blocked.save(SyncState());
        ADD_FAILURE() << "saved";
    } catch (const SyncStateError& error) {
        EXPECT_EQ(error, SyncStateError(SyncStateError::Kind::writeFailed, "Not a directory"));
    }
    EXPECT_EQ(files::readFile(other / "support"), "a file where the folder should be");
}

// The text written straight from the values is the text of the tree.
TEST(SyncStateEncoding, IsTheSortedPrettyTextOfTheJsonForm) {
    SyncState::Profile odd;
    // Keys whose byte order is not their canonical order ("e" + combining
    // acute sorts after "f" as a canonical form), and texts to escape.
    odd.links["f"] = {"1/2", "Tab\there \"quoted\" back\\slash", "a/b", "\x01\x1F\x7F\b\f\r\n", std::nullopt, -0.0};
    odd.links["e\xCC\x81x"] = {"3", "Caf\xC3\xA9", std::nullopt, "bad \xFF utf-8", "https://x/\xC3", 1e300};
    odd.links["Z"] = {"4", "", "", "", "", 1.5e-7};
    odd.links["_"] = {"5", "\xE2\x80\xA8", std::nullopt, "x", std::nullopt, 123456789012345678.0};
    odd.parkedLinks["local"] = {};
    odd.parkedLinks["account"]["k"] = {"6", "t", std::nullopt, "t", std::nullopt, std::numeric_limits<double>::quiet_NaN()};
    InFlightApply apply;
    apply.lastKnownID = std::numeric_limits<std::int64_t>::min();
    apply.positions = {{"a", std::numeric_limits<std::int64_t>::max()}, {"B", -1}};
    odd.inFlight = apply;
    odd.structure = TextMap<std::vector<std::string>>{{"z", {}}, {"y/", {"1", "/"}}};
    odd.targets = TargetFolders{"", "\"", false};
    SyncState::Profile plain;
    plain.links["x"] = {"7", "t", std::nullopt, "t", std::nullopt, std::numeric_limits<double>::infinity()};
    // Covers keys whose byte order differs from canonical order, an empty key, invalid UTF-8,
    // control characters, NaN, infinity and int64 extremes. encoded() must match the generic
    // writer byte for byte.
    for (const SyncState& state : {SyncState(), fullState(), SyncState({{"odd", odd}, {"\xFF", plain}, {"", SyncState::Profile()}})}) {
        EXPECT_EQ(state.encoded(), json::write(state.toJson(), {.sortedKeys = true, .pretty = true, .escapeSlashes = true}));
    }
}

TEST(SyncStateStore, DefaultLocationIsInTheSupportFolder) {
    // The default path is .local/share/Quendral/state.json under the given home.
    EXPECT_EQ(SyncStateStore::defaultURL(UserPaths::underHome("/home/u")), "/home/u/.local/share/Quendral/state.json");
}

// An absent or unparsable reference falls back to safari, including a miscased prefix or an empty
// id. Only the first "profile:" is stripped, so "a:b:c" survives whole.
TEST(SyncStateProfile, SyncReference) {
    struct Case {
        std::optional<std::string> reference;
        SyncReference expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, SyncReference::safari()},
        {"safari", SyncReference::safari()},
        {"profile:", SyncReference::safari()},
        {"Profile:abc", SyncReference::safari()},
        {"something", SyncReference::safari()},
        {"profile:abc", SyncReference::profile("abc")},
        {"profile:a:b:c", SyncReference::profile("a:b:c")},
    };
    for (const auto& c : cases) {
        SyncState::Profile profile;
        profile.reference = c.reference;
        EXPECT_EQ(profile.syncReference(), c.expected) << c.reference.value_or("(absent)");
    }
}

}  // namespace
}  // namespace quendral
