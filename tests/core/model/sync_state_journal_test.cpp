#include "core/model/sync_state_journal.h"

#include <gtest/gtest.h>

#include "core/model/sync_state_store.h"
#include "core/support/atomic_file.h"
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

struct Damage {
    const char* name;
    std::function<std::string(const std::string& text, const std::vector<std::size_t>& ends)> apply;
    int lastKept;  // the last entry replayed, -1 for none
};

class DamagedJournalTest : public SyncStateJournalTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedJournalTest, ReplayStopsAtTheFirstEntryThatDoesNotRead) {
    rewriteJournal(GetParam().apply(journalText(), ends));
    int last = GetParam().lastKept;
    EXPECT_EQ(store.load(), last < 0 ? original : after[static_cast<std::size_t>(last)]);
}

std::string flipped(std::string text, std::size_t at) {
    text[at] = static_cast<char>(text[at] ^ 0x04);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJournalTest,
    ::testing::Values(
        Damage{"Intact", [](const std::string& text, const auto&) { return text; }, 2},
        // Cut while the last entry was written: part of it, all but its line end.
        Damage{"LastEntryHalfWritten", [](const std::string& text, const auto& ends) { return text.substr(0, (ends[1] + ends[2]) / 2); }, 1},
        // The checksum is written into its room last.
        Damage{"LastEntryWithoutItsChecksum", [](const std::string& text, const auto& ends) { return text.substr(0, ends[1]) + std::string(16, '0') + text.substr(ends[1] + 16); }, 1},
        Damage{"LastEntryWithoutItsLineEnd", [](const std::string& text, const auto&) { return text.substr(0, text.size() - 1); }, 1},
        Damage{"ZerosAfterTheLastEntry", [](const std::string& text, const auto&) { return text + std::string(4096, '\0'); }, 2},
        // Damaged in place: the entry and every one after it are left out.
        Damage{"MiddleEntryDamaged", [](const std::string& text, const auto& ends) { return flipped(text, ends[0] + 40); }, 0},
        Damage{"ChecksumDamaged", [](const std::string& text, const auto& ends) { return flipped(text, ends[1] + 3); }, 1},
        Damage{"FirstEntryCut", [](const std::string& text, const auto& ends) { return text.substr(0, ends[0] - 5); }, -1},
        Damage{"BaseLineDamaged", [](const std::string& text, const auto&) { return flipped(text, 30); }, -1},
        Damage{"Empty", [](const std::string&, const auto&) { return std::string(); }, -1}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(store.load(), other);

    // And an append over the new file starts the journal afresh.
    SyncStateJournal::Entry change{"P", std::nullopt, {{"z", link("30", "Z")}}, {}};
    store.journal().append(SyncStateJournal::Base::of(files::readFile(store.url)), change);
    ASSERT_TRUE(change.applyTo(other));
    EXPECT_EQ(store.load(), other);
    EXPECT_LT(journalText().size(), journal.size());
}

TEST_F(SyncStateJournalTest, SavingTheBaseAgainLeavesNoJournalToReplay) {
    store.save(original);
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
        EXPECT_EQ(error, SyncStateError(SyncStateError::Kind::unreadable, "Is a directory"));
    }
    try {
        store.saveChange(SyncStateJournal::Base::of(files::readFile(store.url)), state,
                         SyncStateJournal::Entry{"P", std::nullopt, {}, {}});
        ADD_FAILURE() << "saved";
    } catch (const SyncStateError& error) {
        EXPECT_EQ(error, SyncStateError(SyncStateError::Kind::writeFailed, "Is a directory"));
    }
}

}  // namespace
}  // namespace quendral
