#include "core/model/sync_state_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/model/sync_state_store.h"
#include "core/support/atomic_file.h"
#include "core/support/file_descriptor.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

LinkRecord link(const std::string& id, const std::string& title) {
    return {id, title, "https://" + title + ".test/", title, "https://" + title + ".test/", 1.7e12};
}

// A profile with two links; three changes, as a run's batches make them: a
// batch in flight, its reply (a link made, a link removed, a URL refused),
// the next batch in flight.
class SyncStateJournalTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    SyncStateStore store{folder / "state.json"};
    SyncState original;
    SyncState state;
    std::vector<SyncState> after;  // the state after each change
    std::vector<std::size_t> ends;  // the journal's size after each change

    void SetUp() override {
        state.profiles["P"].links = {{"a", link("10", "A")}, {"b", link("11", "B")}};
        state.profiles["Q"].links = {{"q", link("20", "Q")}};
        original = state;
        SyncStateJournal::Base base = store.save(state);

        InFlightApply first{"R-1", {{"c1", {"c", "C", "https://c.test/", ChromeNodeRef::existing("1"), "C", "https://c.test/"}}},
                            {{"c1", 0}}, 11};
        SyncStateJournal::Entry inFlight{"P", first, {}, {}};
        SyncStateJournal::Entry reply{"P", std::nullopt, {{"c", link("12", "C")}, {"b", std::nullopt}}, {"https://bad.test/"}};
        SyncStateJournal::Entry next{"P", InFlightApply{"R-2", {}, {}, 12}, {}, {"https://bad.test/"}};
        for (const SyncStateJournal::Entry& change : {inFlight, reply, next}) {
            ASSERT_TRUE(change.applyTo(state));
            store.saveChange(base, state, change);
            after.push_back(state);
            ends.push_back(std::filesystem::file_size(store.journal().url));
        }
    }

    std::string journalText() const { return files::readFile(store.journal().url); }
    void rewriteJournal(const std::string& text) const { files::writeAtomically(store.journal().url, text); }
};

TEST_F(SyncStateJournalTest, ChangesAreAppendedAndReplayedOverTheFileTheyExtend) {
    EXPECT_EQ(store.load(), after.back());
    EXPECT_EQ(store.load().profiles.at("P").links.count("b"), 0u);
    // Each entry holds its change, not the state.
    EXPECT_LT(ends[1] - ends[0], 600u);

    // A whole save holds it all; the journal goes.
    after.back().profiles["Q"].twoWay = true;
    store.save(after.back());
    EXPECT_FALSE(std::filesystem::exists(store.journal().url));
    EXPECT_EQ(store.load(), after.back());
    EXPECT_EQ(files::readFile(store.url), after.back().encoded());
}

using Dropped = SyncStateJournal::Dropped;

struct Damage {
    const char* name;
    std::function<std::string(const std::string& text, const std::vector<std::size_t>& ends)> apply;
    int lastKept;  // the last entry replayed, -1 for none
    std::optional<std::size_t> droppedFrom;  // the entry the load tells it left out from, 0 for the base line
};

class DamagedJournalTest : public SyncStateJournalTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedJournalTest, ReplayStopsAtTheFirstEntryThatDoesNotReadAndTellsWhere) {
    rewriteJournal(GetParam().apply(journalText(), ends));
    std::vector<Dropped> told;
    store.journalDropped = [&](const Dropped& dropped) { told.push_back(dropped); };
    int last = GetParam().lastKept;
    EXPECT_EQ(store.load(), last < 0 ? original : after[static_cast<std::size_t>(last)]);
    std::vector<Dropped> expected;
    if (GetParam().droppedFrom) expected.push_back({Dropped::Reason::damaged, *GetParam().droppedFrom});
    EXPECT_EQ(told, expected);
}

std::string flipped(std::string text, std::size_t at) {
    text[at] = static_cast<char>(text[at] ^ 0x04);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJournalTest,
    ::testing::Values(
        Damage{"Intact", [](const std::string& text, const auto&) { return text; }, 2, std::nullopt},
        // Cut while the last entry was written: part of it, all but its line end.
        Damage{"LastEntryHalfWritten", [](const std::string& text, const auto& ends) { return text.substr(0, (ends[1] + ends[2]) / 2); }, 1, 3},
        // The checksum is written into its room last.
        Damage{"LastEntryWithoutItsChecksum", [](const std::string& text, const auto& ends) { return text.substr(0, ends[1]) + std::string(16, '0') + text.substr(ends[1] + 16); }, 1, 3},
        Damage{"LastEntryWithoutItsLineEnd", [](const std::string& text, const auto&) { return text.substr(0, text.size() - 1); }, 1, 3},
        Damage{"ZerosAfterTheLastEntry", [](const std::string& text, const auto&) { return text + std::string(4096, '\0'); }, 2, 4},
        // Damaged in place: the entry and every one after it are left out.
        Damage{"MiddleEntryDamaged", [](const std::string& text, const auto& ends) { return flipped(text, ends[0] + 40); }, 0, 2},
        Damage{"ChecksumDamaged", [](const std::string& text, const auto& ends) { return flipped(text, ends[1] + 3); }, 1, 3},
        Damage{"FirstEntryCut", [](const std::string& text, const auto& ends) { return text.substr(0, ends[0] - 5); }, -1, 1},
        Damage{"BaseLineDamaged", [](const std::string& text, const auto&) { return flipped(text, 30); }, -1, 0},
        Damage{"BaseLineCut", [](const std::string& text, const auto&) { return text.substr(0, 20); }, -1, 0},
        // Created, and stopped before anything was written: nothing was lost.
        Damage{"Empty", [](const std::string&, const auto&) { return std::string(); }, -1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The first `count` of a long list of refused URLs.
std::vector<std::string> refusedURLs(int count) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
        char page[64];
        std::snprintf(page, sizeof page, "https://refused.test/page-%04d", i);
        urls.emplace_back(page);
    }
    return urls;
}

TEST_F(SyncStateJournalTest, AnEntryLongerThanItsAllowanceEndsTheReplay) {
    std::string stateBytes = files::readFile(store.url);
    SyncStateJournal::Base base = SyncStateJournal::Base::of(stateBytes);
    SyncStateJournal::Entry longer{"P", std::nullopt, {}, refusedURLs(200)};
    SyncStateJournal::Entry next{"P", std::nullopt, {}, {}};
    store.journal().append(base, longer);
    store.journal().append(base, next);

    SyncStateJournal journal = store.journal();
    journal.entryAllowance = 1024;
    SyncState replayed = original;
    EXPECT_EQ(journal.replay(stateBytes, replayed).applied, 3u);
    EXPECT_EQ(replayed, after.back());

    // Within the allowance it is an entry like any other.
    replayed = original;
    EXPECT_EQ(store.journal().replay(stateBytes, replayed).applied, 5u);
    ASSERT_TRUE(longer.applyTo(after.back()));
    ASSERT_TRUE(next.applyTo(after.back()));
    EXPECT_EQ(replayed, after.back());
}

// Each entry restates the profile's refused URLs, those of the file and of
// the entries before it, which the allowance need not cover: only what one
// batch adds does.
TEST_F(SyncStateJournalTest, AnEntryMayRestateWhatTheBytesBeforeItHold) {
    state = original;
    state.profiles["P"].rejectedURLs = refusedURLs(40);
    SyncStateJournal::Base base = store.save(state);
    SyncStateJournal journal = store.journal();
    journal.entryAllowance = 1024;
    SyncState expected = state;
    std::uintmax_t before = 0;
    std::uintmax_t last = 0;  // the last entry's length
    for (int batch = 1; batch <= 8; ++batch) {
        SyncStateJournal::Entry reply{"P", std::nullopt, {}, refusedURLs(40 + 20 * batch)};
        ASSERT_TRUE(reply.applyTo(expected));
        journal.append(base, reply);
        std::uintmax_t size = std::filesystem::file_size(journal.url);
        last = size - std::exchange(before, size);
    }
    ASSERT_GT(last, journal.entryAllowance + std::filesystem::file_size(store.url));

    SyncState replayed = state;
    EXPECT_EQ(journal.replay(files::readFile(store.url), replayed).applied, 8u);
    EXPECT_EQ(replayed, expected);
}

// A journal in a FIFO whose writer stays open: whatever lies past the bytes
// written fails to read (EAGAIN), so a replay that reads further than it must
// throws.
class JournalReadingTest : public SyncStateJournalTest,
                           public ::testing::WithParamInterface<std::pair<const char*, int>> {
protected:
    FileDescriptor writer;

    void putInFIFO(const std::string& bytes) {
        std::filesystem::remove(store.journal().url);
        ASSERT_EQ(::mkfifo(store.journal().url.c_str(), 0600), 0);
        writer.reset(::open(store.journal().url.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(writer.isOpen());
        ASSERT_TRUE(writeAll(writer.get(), bytes));
    }

    std::string journalBytes(const std::string& name) const {
        std::string text = journalText();
        std::string endless(32 << 10, 'x');
        if (name == "Intact") return text;
        if (name == "EndlessBaseLine") return endless;
        if (name == "EndlessEntry") return text.substr(0, ends[0]) + endless;
        EXPECT_EQ(name, "Stale");
        // A journal over another file: all it holds would count for nothing.
        SyncStateJournal stale{folder / "stale.journal"};
        stale.append(SyncStateJournal::Base::of("{}"), SyncStateJournal::Entry{"P", std::nullopt, {}, {}});
        return files::readFile(stale.url) + text.substr(text.find('\n') + 1);
    }
};

TEST_P(JournalReadingTest, ReplayReadsNoFurtherThanItMust) {
    auto [name, applied] = GetParam();
    putInFIFO(journalBytes(name));
    SyncStateJournal journal = store.journal();
    journal.entryAllowance = 1024;
    SyncState replayed = original;
    if (applied < 0) {
        try {
            journal.replay(files::readFile(store.url), replayed);
            ADD_FAILURE() << "read no further than its last entry";
        } catch (const files::FileError& error) {
            EXPECT_EQ(error.code, EAGAIN);
        }
        // The store's error names the file at fault: the journal, not state.json.
        try {
            store.load();
            ADD_FAILURE() << "loaded";
        } catch (const SyncStateError& error) {
            EXPECT_EQ(error, SyncStateError(SyncStateError::Kind::unreadable, std::strerror(EAGAIN), journal.url));
            EXPECT_EQ(std::string(error.what()),
                      "sync state unreadable: " + journal.url.string() + ": " + std::strerror(EAGAIN));
        }
    } else {
        EXPECT_EQ(journal.replay(files::readFile(store.url), replayed).applied, static_cast<std::size_t>(applied));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalReadingTest,
                         ::testing::Values(
                             // It reads on after its last entry, for one more that might follow.
                             std::pair("Intact", -1),
                             // The base line tells: nothing after it is read.
                             std::pair("Stale", 0),
                             // No base line is that long, nor an entry as long as that.
                             std::pair("EndlessBaseLine", 0), std::pair("EndlessEntry", 1)),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(SyncStateJournalTest, AnEntryForAProfileTheFileDoesNotHoldEndsTheReplay) {
    SyncStateJournal::Base base = store.save(original);
    SyncStateJournal::Entry stranger{"Gone", std::nullopt, {}, {}};
    SyncStateJournal::Entry ours{"P", std::nullopt, {}, {"https://x.test/"}};
    store.journal().append(base, stranger);
    store.journal().append(base, ours);
    EXPECT_EQ(store.load(), original);
}

// Written whole by something that did not remove the journal (or stopped
// before it could): the journal no longer fits and counts for nothing.
TEST_F(SyncStateJournalTest, AJournalOverAnotherFileIsStaleAndIgnored) {
    std::string journal = journalText();
    SyncState other({{"P", SyncState::Profile()}});
    store.save(other);
    rewriteJournal(journal);
    std::vector<Dropped> told;
    store.journalDropped = [&](const Dropped& dropped) { told.push_back(dropped); };
    EXPECT_EQ(store.load(), other);
    EXPECT_EQ(told, (std::vector<Dropped>{{Dropped::Reason::stale, 0}}));

    // And an append over the new file starts the journal afresh.
    SyncStateJournal::Entry change{"P", std::nullopt, {{"z", link("30", "Z")}}, {}};
    store.journal().append(SyncStateJournal::Base::of(files::readFile(store.url)), change);
    ASSERT_TRUE(change.applyTo(other));
    EXPECT_EQ(store.load(), other);
    EXPECT_LT(journalText().size(), journal.size());
}

// Stopped once the file is in place, before its journal goes: a journal
// over these very bytes must be gone by then, or its entries would count
// over a file that holds them already.
TEST_F(SyncStateJournalTest, SavingTheBaseAgainLeavesNoJournalToReplay) {
    struct Stopped {};
    store.afterReplace = [](const SyncState&) { throw Stopped(); };
    EXPECT_THROW(store.save(original), Stopped);
    EXPECT_FALSE(std::filesystem::exists(store.journal().url));
    EXPECT_EQ(store.load(), original);
}

TEST_F(SyncStateJournalTest, WithoutTheFileTheJournalIsNothing) {
    std::filesystem::remove(store.url);
    EXPECT_EQ(store.load(), SyncState());
}

TEST_F(SyncStateJournalTest, AJournalThatCannotBeReadOrWrittenFailsTheStore) {
    std::filesystem::remove(store.journal().url);
    std::filesystem::create_directory(store.journal().url);
    try {
        store.load();
        ADD_FAILURE() << "loaded";
    } catch (const SyncStateError& error) {
        EXPECT_EQ(error, SyncStateError(SyncStateError::Kind::unreadable, "Is a directory", store.journal().url));
    }
    try {
        store.saveChange(SyncStateJournal::Base::of(files::readFile(store.url)), state,
                         SyncStateJournal::Entry{"P", std::nullopt, {}, {}});
        ADD_FAILURE() << "saved";
    } catch (const SyncStateError& error) {
        EXPECT_EQ(error, SyncStateError(SyncStateError::Kind::writeFailed, "Is a directory", store.journal().url));
    }
}

}  // namespace
}  // namespace quendral
