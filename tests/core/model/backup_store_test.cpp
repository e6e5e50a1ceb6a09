#include "core/model/backup_store.h"

#include <gtest/gtest.h>

#include "core/support/aside_file.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/support/atomic_file.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

Date utc(const char* text) {
    return *dates::parseISO8601(text);
}

ChromeBookmarks tree(const std::string& marker) {
    ChromeBookmarks::Root bar{BookmarkNode::folder("1", "Bookmarks bar",
                                                   {BookmarkNode::bookmark("2", marker, "https://x.test/a")}),
                              "bookmarks-bar", true};
    return ChromeBookmarks{{bar}};
}

SafariBookmarks reference(const std::string& marker) {
    return SafariBookmarks(BookmarkNode::folder("bar", "BookmarksBar", {BookmarkNode::bookmark("s", marker, "https://x/")}));
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
}

std::string chromeName(const std::string& profile, Date date) {
    return "chrome-" + profile + "-" + dates::backupStamp(date) + ".json";
}

class BackupStoreTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    BackupStore store{folder / "backups"};
    DayCalendar utcCalendar{"UTC"};

    fs::path save(Date date, const std::string& profile = "Default", BackupRetention retention = BackupRetention::standard(),
                  const DayCalendar* calendar = nullptr) {
        return store.save(tree(dates::iso8601(date)), reference(dates::iso8601(date)), profile, date, retention,
                          calendar ? *calendar : utcCalendar);
    }

    std::set<fs::path> prune(const std::vector<std::string>& newestFirst, const std::string& newFile,
                             std::int64_t latest, std::int64_t days, const DayCalendar& calendar) {
        std::vector<fs::path> candidates;
        for (const auto& name : newestFirst) candidates.push_back(store.directory / name);
        return BackupStore::prune(candidates, store.directory / newFile, latest, days, calendar);
    }

    fs::path path(const std::string& name) const { return store.directory / name; }
};

// Central European time as the law has it, computed without a calendar
// library: UTC+2 from the last Sunday of March to the last Sunday of October
// (01:00 UTC each), UTC+1 otherwise.
sys_days lastSunday(int y, unsigned m) {
    return sys_days{year{y} / month{m} / Sunday[last]};
}

std::int64_t berlinDay(Date date) {
    int y = static_cast<int>(year_month_day{floor<days>(date)}.year());
    auto summerStart = lastSunday(y, 3) + 1h, summerEnd = lastSunday(y, 10) + 1h;
    auto offset = (date >= summerStart && date < summerEnd) ? 2h : 1h;
    return floor<days>(date + offset).time_since_epoch().count();
}

TEST_F(BackupStoreTest, A130BackupYearInBerlinKeepsTheNewestAndEachDaysFirst) {
    DayCalendar berlin("Europe/Berlin");
    // Irregular saves over more than a year, crossing both daylight-saving
    // changes, with several saves on some local days and some near midnight.
    std::vector<Date> saves;
    Date next = utc("2024-01-03T07:00:00Z");
    for (int i = 0; saves.size() < 130; ++i) {
        saves.push_back(next);
        if (i % 9 == 0) saves.push_back(next + 90min);                    // same local day
        if (i % 11 == 0) saves.push_back(next + 16h + 30min);             // 23:30 UTC: next local day
        next += days{3} + hours{(i * 5) % 24} + minutes{(i * 17) % 60} + milliseconds{i};
    }
    std::sort(saves.begin(), saves.end());
    saves.resize(130);
    ASSERT_GT(saves.back() - saves.front(), days{366});

    const Date snapshotDate = saves[10] + 1s;
    for (std::size_t i = 0; i < saves.size(); ++i) {
        save(saves[i], "Default", BackupRetention::standard(), &berlin);
        if (i == 10) store.saveSnapshot(tree("snap"), reference("snap"), "Default", snapshotDate, "Before trip");
    }

    // The rule, worked out here from the dates alone.
    std::set<std::string> expected;
    for (std::size_t i = saves.size() - 100; i < saves.size(); ++i) expected.insert(chromeName("Default", saves[i]));
    std::int64_t firstDay = berlinDay(saves.back()) - 364;
    std::map<std::int64_t, Date> earliest;
    for (Date date : saves) {
        std::int64_t day = berlinDay(date);
        if (day >= firstDay && !earliest.contains(day)) earliest[day] = date;
    }
    for (const auto& [day, date] : earliest) expected.insert(chromeName("Default", date));
    ASSERT_GT(expected.size(), 100u);
    ASSERT_LT(expected.size(), 130u);

    std::set<std::string> expectedFiles{"snapshots.json", chromeName("Default", snapshotDate),
                                        "safari-Default-" + dates::backupStamp(snapshotDate) + ".json"};
    for (const auto& name : expected) {
        expectedFiles.insert(name);
        expectedFiles.insert("safari-" + name.substr(7));
    }
    EXPECT_EQ(names(store.directory), expectedFiles);
    EXPECT_EQ(store.backups("Default").size(), expected.size() + 1);
    EXPECT_EQ(store.backups("Default").front(), path(chromeName("Default", saves.back())));

    const fs::path snapshot = path(chromeName("Default", snapshotDate));
    EXPECT_EQ(store.snapshotName(snapshot), "Before trip");
    EXPECT_EQ(store.load(snapshot), tree("snap"));
    EXPECT_EQ(store.loadSafari(*store.safariBackup(snapshot)), reference("snap"));
    store.deleteSnapshot(snapshot);
    EXPECT_FALSE(fs::exists(snapshot));
    EXPECT_FALSE(store.safariBackup(snapshot));
    EXPECT_EQ(store.snapshotNames(), (std::map<std::string, std::string>{}));
    EXPECT_EQ(files::readFile(path("snapshots.json")), "{}");
}

TEST_F(BackupStoreTest, PruneLatestAndDays) {
    // Newest first: three on 2025-03-14, one on 03-13, one on 03-12 (UTC).
    const std::vector<std::string> list = {
        "chrome-p-20250314T180000.000.json", "chrome-p-20250314T120000.000.json",
        "chrome-p-20250314T060000.000.json", "chrome-p-20250313T120000.000.json",
        "chrome-p-20250312T120000.000.json"};
    auto survivors = [&](std::int64_t latest, std::int64_t days) {
        std::set<std::string> kept;
        for (const auto& file : prune(list, list[0], latest, days, utcCalendar)) kept.insert(file.filename().string());
        return kept;
    };
    using Names = std::set<std::string>;
    EXPECT_EQ(survivors(1, 2), (Names{list[0], list[2], list[3]}));
    EXPECT_EQ(survivors(0, 2), survivors(1, 2));
    EXPECT_EQ(survivors(INT64_MIN, 2), survivors(1, 2));
    EXPECT_EQ(survivors(2, 0), (Names{list[0], list[1]}));
    EXPECT_EQ(survivors(2, -5), (Names{list[0], list[1]}));
    EXPECT_EQ(survivors(1, 3), (Names{list[0], list[2], list[3], list[4]}));
    EXPECT_EQ(survivors(INT64_MAX, INT64_MAX), (Names(list.begin(), list.end())));
    EXPECT_EQ(survivors(1, INT64_MAX), Names{list[0]});  // the calendar cannot go back that far
}

TEST_F(BackupStoreTest, PruneDayWindowBoundary) {
    const std::vector<std::string> list = {"chrome-p-20260314T120000.000.json", "chrome-p-20250315T235959.999.json",
                                           "chrome-p-20250314T235959.999.json"};
    auto kept = prune(list, list[0], 1, 365, utcCalendar);
    EXPECT_EQ(kept, (std::set<fs::path>{path(list[0]), path(list[1])}));
}

TEST_F(BackupStoreTest, PruneCountsLocalDays) {
    const std::vector<std::string> list = {"chrome-p-20250120T120000.000.json", "chrome-p-20250111T003000.000.json",
                                           "chrome-p-20250110T233000.000.json"};
    EXPECT_EQ(prune(list, list[0], 1, 365, utcCalendar).size(), 3u);
    EXPECT_EQ(prune(list, list[0], 1, 365, DayCalendar("Europe/Berlin")),
              (std::set<fs::path>{path(list[0]), path(list[2])}));
}

TEST_F(BackupStoreTest, PruneUnparsedStampsAndClockSetBack) {
    const std::vector<std::string> list = {"chrome-p-20250314T120000.000.json", "chrome-p-2025031XT120000.000.json",
                                           "chrome-p-20250313T120000.000.json"};
    EXPECT_EQ(prune(list, list[0], 1, 365, utcCalendar), (std::set<fs::path>{path(list[0]), path(list[2])}));
    EXPECT_EQ(prune(list, list[0], 2, 365, utcCalendar).size(), 3u);

    // The new file is older than the others: it stays, and the window follows the greatest stamp.
    const std::vector<std::string> setBack = {"chrome-p-20250314T120000.000.json", "chrome-p-20250313T120000.000.json",
                                              "chrome-p-20240101T120000.000.json"};
    EXPECT_EQ(prune(setBack, setBack[2], 1, 2, utcCalendar),
              (std::set<fs::path>{path(setBack[0]), path(setBack[1]), path(setBack[2])}));
    EXPECT_EQ(prune(setBack, setBack[2], 1, 1, utcCalendar), (std::set<fs::path>{path(setBack[0]), path(setBack[2])}));
}

TEST_F(BackupStoreTest, ListingMatchesPrefixLengthAndSuffix) {
    fs::create_directories(store.directory);
    for (const char* name : {"chrome-a_b-20250314T120000.000.json", "chrome-a_b-20250315T120000.000.json",
                             "chrome-a_b-xxxxxxxxxxxxxxxxxxx.json", "chrome-a_b-20250314T120000.0000.json",
                             "chrome-a_b-20250314T120000.000.jsonx", "chrome-a_bc-0250314T120000.000.json",
                             "safari-a_b-20250314T120000.000.json", "snapshots.json"}) {
        files::writeAtomically(path(name), "{}");
    }
    // "a.b" and "a_b" share a prefix, and so a listing.
    std::vector<fs::path> expected = {path("chrome-a_b-xxxxxxxxxxxxxxxxxxx.json"),
                                      path("chrome-a_b-20250315T120000.000.json"),
                                      path("chrome-a_b-20250314T120000.000.json")};
    EXPECT_EQ(store.backups("a.b"), expected);
    EXPECT_EQ(store.backups("a_b"), expected);
    EXPECT_EQ(BackupStore::date(expected[0]), std::nullopt);
    EXPECT_EQ(BackupStore::date(expected[1]), utc("2025-03-15T12:00:00Z"));
    EXPECT_EQ(BackupStore::date(path("safari-a_b-20250314T120000.000.json")), utc("2025-03-14T12:00:00Z"));
    EXPECT_EQ(BackupStore(folder / "none").backups("a_b"), std::vector<fs::path>{});
}

TEST(BackupStore, SanitizedProfileIDs) {
    struct Case {
        const char* id;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Default", "Default"},       {"Profile 1", "Profile_1"},
        {"a.b/c\\d", "a_b_c_d"},      {"Gr\u00FC\u00DFe-\u540D\u524D", "Gr\u00FC\u00DFe-\u540D\u524D"},
        {"e\u0301\u0663", "e\u0301\u0663"}, {"\U0001F44D\U0001F3FD", "__"},
        {"..", "__"},                 {"bad\xFF", "bad_"},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupStore::sanitizedProfileID(c.id), c.expected) << c.id;
}

TEST_F(BackupStoreTest, FilesAreCompactSortedAndRoundTrip) {
    Date date = utc("2025-03-14T09:15:02Z") + 123ms;
    fs::path file = save(date, "Profile 1");
    EXPECT_EQ(file, path("chrome-Profile_1-20250314T091502.123.json"));
    EXPECT_EQ(store.load(file), tree(dates::iso8601(date)));
    std::string text = files::readFile(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
    EXPECT_NE(text.find("https:\\/\\/x.test\\/a"), std::string::npos);
    EXPECT_NE(text.find(R"("folderType":"bookmarks-bar","id":"1","syncing":true,"title":"Bookmarks bar")"),
              std::string::npos);
    auto companion = store.safariBackup(file);
    ASSERT_TRUE(companion);
    EXPECT_EQ(*companion, path("safari-Profile_1-20250314T091502.123.json"));
    EXPECT_EQ(store.loadSafari(*companion), reference(dates::iso8601(date)));
    EXPECT_EQ(store.safariBackup(folder / "elsewhere" / file.filename()), companion);

    fs::path plain = store.save(tree("plain"), std::nullopt, "Other", date, BackupRetention::standard(), utcCalendar);
    EXPECT_FALSE(store.safariBackup(plain));
    EXPECT_THROW(store.load(path("chrome-Missing-20250314T091502.123.json")), files::FileError);
    files::writeAtomically(path("broken.json"), "{\"roots\": 3}");
    EXPECT_THROW(store.load(path("broken.json")), json::JsonReadError);
}

// Backups are streamed into their files: the bytes are those of the trees'
// JSON written sorted and compact, which restore and the preview read.
TEST_F(BackupStoreTest, FilesHoldTheSortedCompactTextOfTheTrees) {
    auto node = [](std::string id, std::string title, std::optional<std::string> url, std::vector<BookmarkNode> children,
                   std::optional<double> date) {
        return BookmarkNode(std::move(id), std::move(title), std::move(url), std::move(children), date);
    };
    const std::string odd = "a/b \"q\" \\ \b\f\n\r\t\x01\x1F\x7F \u00E9\u540D\U0001F44D \xFF\xC3";
    BookmarkNode nested = node("f1", odd, std::nullopt,
                               {node("f2", "", std::nullopt, {BookmarkNode::bookmark("b1", odd, "https://x.test/" + odd)},
                                     1.7e12),
                                node("b2", "t", "u", {BookmarkNode::bookmark("ignored", "", "")}, 0.5),
                                BookmarkNode::folder("f3", "empty")},
                               -0.0);
    ChromeBookmarks varied{{{nested, "bookmarks-bar", true},
                            {BookmarkNode::folder("o", "Other"), "other", false},
                            {BookmarkNode::folder("u", "Unfamiliar"), "future-kind", std::nullopt},
                            {node("p", "Plain", std::nullopt, {nested}, 1.5), std::nullopt, true}}};

    struct Case {
        const char* name;
        ChromeBookmarks chrome;
        std::optional<SafariBookmarks> safari;
    };
    const std::vector<Case> cases = {
        {"EmptyRoots", ChromeBookmarks{}, SafariBookmarks(BookmarkNode::folder("bar", ""))},
        {"EmptyFolders", ChromeBookmarks{{{BookmarkNode::folder("1", "Bar"), "bookmarks-bar", true}}}, std::nullopt},
        {"NestedWithoutMenu", varied, SafariBookmarks(nested, std::nullopt, {nested, BookmarkNode::bookmark("l", "", "")})},
        {"NestedWithMenu", varied, SafariBookmarks(nested, nested, {})},
        {"RealSafariFile", tree("real"),
         SafariBookmarksReader::parse(files::readFile(fs::path(QUENDRAL_FIXTURES) / "real/safari-Bookmarks.plist"))},
    };
    auto oldEncoding = [](const auto& tree) {
        return json::write(tree.toJson(), {.sortedKeys = true, .pretty = false, .escapeSlashes = true});
    };
    Date date = utc("2025-03-14T09:15:02Z");
    for (const Case& c : cases) {
        fs::path file = store.save(c.chrome, c.safari, c.name, date, BackupRetention::standard(), utcCalendar);
        EXPECT_EQ(files::readFile(file), oldEncoding(c.chrome)) << c.name;
        auto companion = store.safariBackup(file);
        ASSERT_EQ(companion.has_value(), c.safari.has_value()) << c.name;
        if (c.safari) {
            EXPECT_EQ(files::readFile(*companion), oldEncoding(*c.safari)) << c.name;
        }
    }
}

TEST_F(BackupStoreTest, SnapshotsAreNeverPruned) {
    Date start = utc("2025-03-01T12:00:00Z");
    fs::path snapshot = store.saveSnapshot(tree("s"), std::nullopt, "p", start, "Mine");
    BackupRetention one{1, 0};
    save(start + 1h, "p", one);
    save(start + 2h, "p", one);
    EXPECT_EQ(names(store.directory),
              (std::set<std::string>{"snapshots.json", snapshot.filename().string(), chromeName("p", start + 2h),
                                     "safari-p-" + dates::backupStamp(start + 2h) + ".json"}));
    EXPECT_EQ(files::readFile(path("snapshots.json")), "{\"" + snapshot.filename().string() + "\":\"Mine\"}");

    store.deleteSnapshot(path("chrome-p-20990101T000000.000.json"));  // not a snapshot: nothing happens
    EXPECT_TRUE(fs::exists(snapshot));
}

TEST_F(BackupStoreTest, AnUnreadableSnapshotListPrunesNothingAndIsKeptAsideBeforeItIsReplaced) {
    Date start = utc("2025-03-01T12:00:00Z");
    BackupRetention one{1, 0};
    fs::path named = store.saveSnapshot(tree("s"), std::nullopt, "p", start, "before the big move");
    const std::string cutShort = "{\"" + named.filename().string() + "\":\"before the big";
    for (const std::string& damaged : {cutShort, std::string("{\"x\": 1}")}) {
        files::writeAtomically(path("snapshots.json"), damaged);
        EXPECT_EQ(store.snapshotNames(), (std::map<std::string, std::string>{})) << damaged;
        fs::path older = save(start + 1h, "p", one);
        save(start + 2h, "p", one);
        EXPECT_TRUE(fs::exists(named)) << damaged;
        EXPECT_TRUE(fs::exists(older)) << damaged;
        store.deleteSnapshot(named);
        EXPECT_EQ(files::readFile(path("snapshots.json")), damaged);
    }

    // Kept where it is when it cannot be moved aside: the new name is not recorded.
    Date later = start + 3h;
    fs::path aside = files::asidePath(path("snapshots.json"), later);
    fs::create_directories(aside / "taken");
    EXPECT_THROW(store.saveSnapshot(tree("n"), std::nullopt, "p", later, "Next"), BackupError);
    EXPECT_EQ(files::readFile(path("snapshots.json")), "{\"x\": 1}");
    fs::remove_all(aside);

    fs::path next = store.saveSnapshot(tree("n"), std::nullopt, "p", later, "Next");
    EXPECT_EQ(files::readFile(aside), "{\"x\": 1}");
    EXPECT_EQ(store.snapshotNames(), (std::map<std::string, std::string>{{next.filename().string(), "Next"}}));
}

TEST_F(BackupStoreTest, FailedWritesStopAtOnce) {
    Date date = utc("2025-03-14T09:15:02Z");
    const std::string stamp = dates::backupStamp(date);
    // A folder where the companion should go: no chrome file follows.
    fs::create_directories(path("safari-p-" + stamp + ".json/x"));
    EXPECT_THROW(save(date, "p"), BackupError);
    EXPECT_FALSE(fs::exists(path("chrome-p-" + stamp + ".json")));

    // A folder where the chrome file should go: the companion stays.
    fs::create_directories(path("chrome-q-" + stamp + ".json/x"));
    try {
        save(date, "q");
        ADD_FAILURE() << "saved";
    } catch (const BackupError& error) {
        EXPECT_EQ(error, BackupError(BackupError::Kind::writeFailed, "Is a directory"));
    }
    EXPECT_TRUE(fs::is_regular_file(path("safari-q-" + stamp + ".json")));

    // A file where the folder should be.
    files::writeAtomically(folder / "blocked", "x");
    BackupStore blocked(folder / "blocked/backups");
    EXPECT_THROW(blocked.save(tree("t"), std::nullopt, "p", date, BackupRetention::standard(), utcCalendar),
                 BackupError);
    EXPECT_THROW(blocked.saveSnapshot(tree("t"), std::nullopt, "p", date, "n"), BackupError);
}

TEST_F(BackupStoreTest, DeletingLeavesOtherFoldersAlone) {
    testing::TemporaryFolder elsewhere;
    const std::string name = "chrome-p-20250314T091502.123.json";
    files::writeAtomically(elsewhere / name, "{}");
    files::writeAtomically(path(name), "{}");
    files::writeAtomically(path("snapshots.json"), "{\"" + name + "\":\"n\"}");
    store.deleteBackup(elsewhere / name);
    store.deleteBackup(store.directory / "sub" / ".." / ".." / name);
    store.deleteBackup(path("snapshots.json"));
    EXPECT_TRUE(fs::exists(elsewhere / name));
    EXPECT_TRUE(fs::exists(path(name)));
    EXPECT_TRUE(fs::exists(path("snapshots.json")));
    store.deleteBackup(store.directory / "." / name);
    EXPECT_FALSE(fs::exists(path(name)));
}

TEST(BackupStore, DefaultFolderAndRetention) {
    EXPECT_EQ(BackupStore::defaultDirectory(UserPaths::underHome("/home/u")), "/home/u/.local/share/Quendral/backups");
    EXPECT_EQ(BackupRetention::standard(), (BackupRetention{100, 365}));
}

}  // namespace
}  // namespace quendral
