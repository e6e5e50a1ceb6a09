/*
 * Tests SyncHistoryStore, which keeps sync history as one JSON array in a single file. record
 * loads the list, folds a repeat of the last entry into it for some kinds, appends, trims the
 * oldest entries beyond the limit, writes, and returns the list even when the write fails. load
 * gives an empty list for a missing file or any fault in it. An unreadable file is moved aside
 * before it is replaced, and is left alone if it cannot be moved.
 */
#include "core/running/sync_history_store.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using Kind = SyncHistoryEntry::Kind;
using namespace std::chrono_literals;

const Date start = Date{std::chrono::seconds{1741943700}};  // 2025-03-14T09:15:00Z

// Builds an entry for profile "P" with no summary or detail unless given, dated at start.
SyncHistoryEntry entry(Kind kind, std::optional<std::string> profile = "P",
                       std::optional<SyncSummary> summary = std::nullopt,
                       std::optional<std::string> detail = std::nullopt, Date date = start) {
    return SyncHistoryEntry(date, std::move(profile), kind, summary, std::move(detail));
}

class SyncHistoryStoreTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Every test gets a fresh temporary folder, and the store keeps at most 500 entries.
    SyncHistoryStore store{folder / "support/history.json", 500};

    // Plants or reads raw file text without going through the store.
    void write(const std::string& text) { files::writeAtomically(store.url, text); }
    std::string read() { return files::readFile(store.url); }
};

// The constructor drops the 750 ms, sets lastDate to date and repeats to 1, and gives each entry a
// new 36-character id.
TEST(SyncHistoryEntryTest, NewEntryIsRecordedOnceAtWholeSeconds) {
    SyncHistoryEntry a = entry(Kind::failed, "P", std::nullopt, "boom", start + 750ms);
    EXPECT_EQ(a.repeats, 1);
    EXPECT_EQ(a.date, start);
    EXPECT_EQ(a.lastDate, start);
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, entry(Kind::failed).id);
}

// Recording `second` right after `first`: whether it only counts a repeat.
struct CoalescingCase {
    std::string name;
    SyncHistoryEntry first;
    SyncHistoryEntry second;
    bool coalesces;
};

void PrintTo(const CoalescingCase& c, std::ostream* out) {
    *out << c.name;
}

class CoalescingTest : public SyncHistoryStoreTest, public ::testing::WithParamInterface<CoalescingCase> {};

TEST_P(CoalescingTest, RepeatsOnlyTheSameEventOfTheKindsThatRepeat) {
    const CoalescingCase& c = GetParam();
    store.record(c.first);
    SyncHistoryEntry second = c.second;
    // Dating the second entry 60 s later shows which dates a folded repeat keeps. The first
    // entry's id and date stay, lastDate moves on, and repeats becomes 2.
    second.date = second.lastDate = start + 60s;
    std::vector<SyncHistoryEntry> entries = store.record(second);
    if (c.coalesces) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].id, c.first.id);
        EXPECT_EQ(entries[0].repeats, 2);
        EXPECT_EQ(entries[0].date, c.first.date);
        EXPECT_EQ(entries[0].lastDate, start + 60s);
    } else {
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], c.first);
        EXPECT_EQ(entries[1], second);
    }
    // load returning the same list proves record wrote what it returned.
    EXPECT_EQ(store.load(), entries);
}

const SyncSummary counts{1, 2, 3, 4};

// Only failed, upToDate, standby and needsConfirmation entries fold, and only when profile,
// summary and detail all match. A missing value never matches an empty string or a zero summary.
// applied, paused, resumed and restored entries never fold.
INSTANTIATE_TEST_SUITE_P(
    Table, CoalescingTest,
    ::testing::Values(
        CoalescingCase{"sameFailure", entry(Kind::failed, "P", {}, "boom"), entry(Kind::failed, "P", {}, "boom"), true},
        CoalescingCase{"upToDateAgain", entry(Kind::upToDate), entry(Kind::upToDate), true},
        CoalescingCase{"standbyAgain", entry(Kind::standby, "P", {}, "Office"), entry(Kind::standby, "P", {}, "Office"),
                       true},
        CoalescingCase{"sameConfirmation", entry(Kind::needsConfirmation, "P", counts, "largeRemoval"),
                       entry(Kind::needsConfirmation, "P", counts, "largeRemoval"), true},
        CoalescingCase{"otherCounts", entry(Kind::needsConfirmation, "P", counts, "largeRemoval"),
                       entry(Kind::needsConfirmation, "P", SyncSummary{1, 2, 3, 5}, "largeRemoval"), false},
        CoalescingCase{"otherMessage", entry(Kind::failed, "P", {}, "boom"), entry(Kind::failed, "P", {}, "bang"),
                       false},
        CoalescingCase{"otherProfile", entry(Kind::failed, "P", {}, "boom"), entry(Kind::failed, "Q", {}, "boom"),
                       false},
        CoalescingCase{"profileAgainstNone", entry(Kind::upToDate, "P"), entry(Kind::upToDate, std::nullopt), false},
        CoalescingCase{"zeroSummaryAgainstNone", entry(Kind::upToDate, "P", SyncSummary{}), entry(Kind::upToDate),
                       false},
        CoalescingCase{"detailAgainstNone", entry(Kind::failed, "P", {}, ""), entry(Kind::failed), false},
        CoalescingCase{"upToDateAfterApplied", entry(Kind::applied, "P", counts), entry(Kind::upToDate), false},
        CoalescingCase{"appliedTwice", entry(Kind::applied, "P", counts), entry(Kind::applied, "P", counts), false},
        CoalescingCase{"pausedTwice", entry(Kind::paused, std::nullopt), entry(Kind::paused, std::nullopt), false},
        CoalescingCase{"resumedTwice", entry(Kind::resumed, std::nullopt), entry(Kind::resumed, std::nullopt), false},
        CoalescingCase{"restoredTwice", entry(Kind::restored, "P", counts, "Mar 14"),
                       entry(Kind::restored, "P", counts, "Mar 14"), false}),
    [](const auto& info) { return info.param.name; });

// A, B, A, B: each entry differs from the one just before it, so nothing folds, although A and B
// each repeat earlier in the list.
TEST_F(SyncHistoryStoreTest, ComparesOnlyWithTheLastEntryOfTheWholeList) {
    store.record(entry(Kind::failed, "A", {}, "boom"));
    store.record(entry(Kind::failed, "B", {}, "boom"));
    store.record(entry(Kind::failed, "A", {}, "boom"));
    std::vector<SyncHistoryEntry> entries = store.record(entry(Kind::failed, "B", {}, "boom"));
    ASSERT_EQ(entries.size(), 4u);
    for (const SyncHistoryEntry& e : entries) EXPECT_EQ(e.repeats, 1);
}

TEST_F(SyncHistoryStoreTest, RepeatsKeepGrowingUntilSomethingElseIsRecorded) {
    // Five upToDate entries 15 minutes apart fold into one: repeats is 5 and lastDate is start + 4
    // × 15 min = 60 min. The applied entry then starts a new one.
    for (int i = 0; i < 5; ++i) store.record(entry(Kind::upToDate, "P", {}, {}, start + std::chrono::minutes(15 * i)));
    std::vector<SyncHistoryEntry> entries = store.record(entry(Kind::applied, "P", counts));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].repeats, 5);
    EXPECT_EQ(entries[0].lastDate, start + 60min);
    EXPECT_EQ(entries[1].kind, Kind::applied);
}

// Recording `recorded` non-repeating entries into a store of `limit`.
struct TrimmingCase {
    std::string name;
    std::int64_t limit;
    int recorded;
    std::size_t kept;
};

void PrintTo(const TrimmingCase& c, std::ostream* out) {
    *out << c.name;
}

class TrimmingTest : public SyncHistoryStoreTest, public ::testing::WithParamInterface<TrimmingCase> {};

TEST_P(TrimmingTest, KeepsTheNewestEntries) {
    const TrimmingCase& c = GetParam();
    // Shares the fixture's file path but applies the case's own limit.
    SyncHistoryStore limited{store.url, c.limit};
    std::vector<SyncHistoryEntry> entries;
    for (int i = 0; i < c.recorded; ++i) {
        // added = i marks each entry with its order, so the test can tell which entries survived.
        entries = limited.record(entry(Kind::applied, "P", SyncSummary{i, 0, 0, 0}));
    }
    ASSERT_EQ(entries.size(), c.kept);
    // Oldest first, the oldest dropped.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // For smallLimit, 7 recorded and 3 kept leave added values 4, 5 and 6.
        EXPECT_EQ(entries[i].summary->added, c.recorded - static_cast<int>(c.kept) + static_cast<int>(i));
    }
    EXPECT_EQ(limited.load(), entries);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimmingTest,
                         ::testing::Values(TrimmingCase{"underTheLimit", 5, 3, 3},
                                           TrimmingCase{"atTheLimit", 5, 5, 5},
                                           TrimmingCase{"oneOver", 5, 6, 5},
                                           TrimmingCase{"smallLimit", 3, 7, 3},
                                           TrimmingCase{"zeroKeepsOne", 0, 4, 1},
                                           TrimmingCase{"negativeKeepsOne", -5, 2, 1}),
                         [](const auto& info) { return info.param.name; });

// Writes 500 entries straight to the file, then records one more. A resumed entry never folds, so
// it is appended and the entry with added 0 is dropped.
TEST_F(SyncHistoryStoreTest, TheFiveHundredAndFirstEntryDropsTheOldest) {
    json::Ordered full = json::Ordered::array();
    std::vector<SyncHistoryEntry> stored;
    for (int i = 0; i < 500; ++i) {
        stored.push_back(entry(Kind::applied, "P", SyncSummary{i, 0, 0, 0}));
        full.push_back(stored.back().toJson());
    }
    write(json::write(full));
    SyncHistoryEntry next = entry(Kind::resumed, std::nullopt);
    std::vector<SyncHistoryEntry> entries = store.record(next);
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front(), stored[1]);
    EXPECT_EQ(entries.back(), next);
    EXPECT_EQ(store.load(), entries);
}

TEST_F(SyncHistoryStoreTest, RoundTripsEveryFieldThroughTheFile) {
    std::vector<SyncHistoryEntry> recorded;
    recorded = store.record(entry(Kind::applied, "Default", counts, "towardReference"));
    recorded = store.record(entry(Kind::paused, std::nullopt, std::nullopt, std::nullopt, start + 1500ms));
    recorded = store.record(entry(Kind::resumed, std::nullopt));
    EXPECT_EQ(store.load(), recorded);
    // 1500 ms after start is stored as start + 1 s.
    EXPECT_EQ(recorded[1].date, start + 1s);

    // Sorted keys, whole seconds, optional keys left out, one line.
    std::string text = read();
    // The first '}' after "summary" closes the summary object; taking two more characters takes
    // the first entry's own closing brace too.
    std::string first = text.substr(0, text.find('}', text.find("summary")) + 2);
    EXPECT_EQ(first, "[{\"date\":\"2025-03-14T09:15:00Z\",\"detail\":\"towardReference\",\"id\":\"" + recorded[0].id +
                         "\",\"kind\":\"applied\",\"lastDate\":\"2025-03-14T09:15:00Z\",\"profile\":\"Default\","
                         "\"repeats\":1,\"summary\":{\"added\":1,\"moved\":3,\"removed\":4,\"updated\":2}}");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The paused entry had no profile, so no "profile" key follows it.
    EXPECT_EQ(text.find("\"profile\"", text.find("paused")), std::string::npos);
}

// An id written in lower case is read in upper case. A date with a +01:00 offset is read as the
// same instant in UTC, which equals start.
TEST_F(SyncHistoryStoreTest, ReadsLowerCaseIdsAndOffsets) {
    write(R"([{"date":"2025-03-14T10:15:00+01:00","id":"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b","kind":"resumed",
              "lastDate":"2025-03-14T09:15:00Z","repeats":3}])");
    std::vector<SyncHistoryEntry> entries = store.load();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B");
    EXPECT_EQ(entries[0].date, start);
    EXPECT_EQ(entries[0].repeats, 3);
    EXPECT_FALSE(entries[0].profile);
}

TEST_F(SyncHistoryStoreTest, AnyFaultReadsAsAnEmptyHistory) {
    const std::string good =
        R"({"date":"2025-03-14T09:15:00Z","id":"1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B","kind":"failed",)"
        R"("lastDate":"2025-03-14T09:15:00Z","repeats":1})";
    EXPECT_TRUE(store.load().empty()) << "missing file";
    // Not JSON, an object instead of an array, an empty entry, an unknown kind, a bad date, a
    // malformed id, and repeats written as a string. One bad entry empties the whole list, even
    // next to a good one.
    for (const std::string& text : {
             std::string("not json"),
             std::string("{}"),
             "[" + good + ",{}]",
             "[" + good + R"(,{"date":"2025-03-14T09:15:00Z","id":"1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B",)"
                          R"("kind":"exploded","lastDate":"2025-03-14T09:15:00Z","repeats":1}])",
             std::string(R"([{"date":"yesterday","id":"1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B","kind":"failed",)"
                         R"("lastDate":"2025-03-14T09:15:00Z","repeats":1}])"),
             std::string(R"([{"date":"2025-03-14T09:15:00Z","id":"x","kind":"failed",)"
                         R"("lastDate":"2025-03-14T09:15:00Z","repeats":1}])"),
             std::string(R"([{"date":"2025-03-14T09:15:00Z","id":"1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B",)"
                         R"("kind":"failed","lastDate":"2025-03-14T09:15:00Z","repeats":"1"}])"),
         }) {
        write(text);
        EXPECT_TRUE(store.load().empty()) << text;
    }
    // The same good entry on its own loads, so the faults above came from their additions.
    write("[" + good + "]");
    EXPECT_EQ(store.load().size(), 1u);
}

TEST_F(SyncHistoryStoreTest, UnreadableFileIsKeptAsideBeforeItIsReplaced) {
    // Parses as JSON but holds an entry the store cannot read.
    const std::string damaged = R"([{"date":"2025-03-14T09:15:00Z","kind":"exploded"}])";
    write(damaged);
    SyncHistoryEntry next = entry(Kind::failed, "P", {}, "boom", start + 90s);
    // The damaged content is not kept in the list: the result holds only the new entry.
    std::vector<SyncHistoryEntry> entries = store.record(next);
    EXPECT_EQ(entries, std::vector<SyncHistoryEntry>{next});
    EXPECT_EQ(store.load(), entries);
    // The aside name is the file name plus ".unreadable-" and a stamp of next.date, 90 s after
    // start, with milliseconds.
    std::filesystem::path aside = files::asidePath(store.url, next.date);
    EXPECT_EQ(aside.filename(), "history.json.unreadable-20250314T091630.000");
    EXPECT_EQ(files::readFile(aside), damaged);

    // A readable file is never moved.
    store.record(entry(Kind::failed, "Q"));
    // Only the new file and the one aside copy exist: recording over a readable file moved
    // nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.url.parent_path()), {}), 2);
}

TEST_F(SyncHistoryStoreTest, UnreadableFileThatCannotBeMovedIsNotOverwritten) {
    // A folder in the file's place cannot be read; blocking its new name keeps
    // it from being moved aside.
    std::filesystem::create_directories(store.url / "inside");
    SyncHistoryEntry next = entry(Kind::upToDate);
    // Occupying the aside path with a folder makes the move fail.
    std::filesystem::create_directories(files::asidePath(store.url, next.date) / "taken");
    // record still returns the new entry, yet the unreadable folder remains in place.
    EXPECT_EQ(store.record(next), std::vector<SyncHistoryEntry>{next});
    EXPECT_TRUE(std::filesystem::exists(store.url / "inside"));
}

TEST_F(SyncHistoryStoreTest, FailedWriteStillReturnsTheNewEntry) {
    // A plain file where the store's folder should be makes the write fail.
    files::writeAtomically(folder / "blocked", "a file where the folder should be");
    SyncHistoryStore blocked{folder / "blocked/history.json", 500};
    SyncHistoryEntry next = entry(Kind::upToDate);
    EXPECT_EQ(blocked.record(next), std::vector<SyncHistoryEntry>{next});
    // Nothing was written, so load finds no history.
    EXPECT_TRUE(blocked.load().empty());
}

}  // namespace
}  // namespace quendral
