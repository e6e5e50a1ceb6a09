/*
 * Tests how ChromeProfileCatalog lists browser profiles from each data folder's Local State, reads
 * their bookmark files into signatures of the form id@milliseconds, and matches a bookmark tree to
 * the profile sharing the most signatures. The helpers build two things: the browser's on-disk
 * JSON, with dates as microsecond strings, and the in-memory ChromeBookmarks tree, with dates as
 * fractional milliseconds, both on the epochs named by the constants' comment. This lets both
 * sides of a match carry the same id and date. The ChromiumFolder fixture lays out one data folder
 * in a temporary home. Other tests build their own folders or call the date converters and
 * signatures directly.
 */
#include "core/model/chrome_profile_catalog.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using nlohmann::json;
using Signatures = std::unordered_set<std::string>;
using testing::TemporaryFolder;

// 2021-08-11 19:29:43.627 UTC in both forms: microseconds since 1601 and
// milliseconds since 1970.
constexpr std::int64_t fileDate = 13273183783627686;
// Truncating treeDate to whole milliseconds gives dateMilliseconds, and converting fileDate must
// land on the same value.
constexpr double treeDate = 1628710183627.686;
constexpr std::int64_t dateMilliseconds = 1628710183627;

void writeJson(const std::filesystem::path& file, const json& content) {
    files::writeAtomically(file, content.dump());
}

// A node as the browser stores it: a dated bookmark, or a folder holding `children`.
json fileNode(const std::string& id, std::int64_t dateAdded, json children = nullptr) {
    json node = {{"id", id}, {"date_added", std::to_string(dateAdded)}, {"name", "n" + id}};
    // Only a null argument gives a bookmark: passing json::array() still makes an empty folder.
    if (children.is_null()) {
        node["type"] = "url";
        node["url"] = "https://example.com/" + id;
    } else {
        node["type"] = "folder";
        node["children"] = std::move(children);
    }
    return node;
}

json bookmarksFile(json barChildren, json otherChildren = json::array()) {
    // There are three roots: bookmark_bar and other carry the given children, and synced is empty
    // and has no date_added.
    return {{"checksum", "0"},
            {"roots",
             {{"bookmark_bar", {{"id", "1"}, {"date_added", "13266254452854321"}, {"children", barChildren}}},
              {"other", {{"id", "2"}, {"date_added", "13266254452854321"}, {"children", otherChildren}}},
              {"synced", {{"id", "3"}, {"children", json::array()}}}}},
            {"version", 1}};
}

json localState(json infoCache) {
    return {{"browser", {{"enabled_labs_experiments", json::array()}}}, {"profile", {{"info_cache", infoCache}}}};
}

std::int64_t fileDateOf(std::int64_t milliseconds) {
    // This inverts the file-date conversion: it scales to microseconds and adds the epoch gap. So
    // fileDateOf(1000) = 11644473601000000, which reads back as 1000 and signs node 5 as 5@1000.
    return milliseconds * 1000 + 11644473600000000;
}

BookmarkNode treeNode(const std::string& id, std::optional<double> dateAdded,
                      std::vector<BookmarkNode> children = {}) {
    // A node with children becomes a folder without a url, and a childless one is a bookmark with
    // a url. The date stays in fractional milliseconds, as the tree side reports it.
    return {id, "n" + id, children.empty() ? std::optional<std::string>("https://example.com/" + id) : std::nullopt,
            std::move(children), dateAdded};
}

ChromeBookmarks tree(std::vector<BookmarkNode> barChildren, std::vector<BookmarkNode> otherChildren = {}) {
    // Two roots with ids 1 and 2 mirror the file's bar and other roots; the third field is left
    // empty.
    return {{{BookmarkNode::folder("1", "Bookmarks bar", std::move(barChildren)), "bookmarks-bar", std::nullopt},
             {BookmarkNode::folder("2", "Other bookmarks", std::move(otherChildren)), "other", std::nullopt}}};
}

std::vector<std::string> directoriesOf(const ChromeProfileCatalog& catalog) {
    std::vector<std::string> names;
    for (const auto& entry : catalog.entries) names.push_back(entry.directory);
    return names;
}

std::vector<std::string> namesOf(const ChromeProfileCatalog& catalog) {
    std::vector<std::string> names;
    for (const auto& entry : catalog.entries) names.push_back(entry.name);
    return names;
}

std::string matchedDirectory(const ChromeProfileCatalog& catalog, const ChromeBookmarks& tree) {
    auto entry = catalog.match(tree);
    // "(none)" stands in for no match so that expected values in tables can stay plain strings.
    return entry ? entry->directory : "(none)";
}

// The Linux folders of a home with every XDG folder at its default.
Browser::DataRoot linuxRoot(const TemporaryFolder& home) {
    return Browser::DataRoot::of(UserPaths::underHome(home.path()));
}

// A Chromium data folder in a temporary home: "Default" with local bookmarks,
// "Profile 2" with account bookmarks only, "Profile 10" without any.
class ChromiumFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The next test confirms this folder is .config/chromium under the temporary home.
        folder = *Browser::withID("chromium")->dataDirectory(linuxRoot(home));
        writeJson(folder / "Local State",
                  localState({{"Default", {{"name", "Person 1"}, {"is_using_default_name", true},
                                           {"gaia_given_name", "Ann"}, {"gaia_name", "Ann Smith"}}},
                              {"Profile 2", {{"name", "Work"}, {"is_using_default_name", false},
                                             {"gaia_given_name", "Bob"}}},
                              {"Profile 10", {{"name", "Travel"}}}}));
        // Default's other root holds folder 7, dated 3000, with bookmark 8 inside, so nested nodes
        // must be signed too.
        writeJson(folder / "Default/Bookmarks",
                  bookmarksFile({fileNode("5", fileDateOf(1000)), fileNode("6", fileDateOf(2000))},
                                {fileNode("7", fileDateOf(3000), {fileNode("8", fileDateOf(4000))})}));
        writeJson(folder / "Profile 2/Bookmarks", bookmarksFile(json::array()));
        // Profile 2's Bookmarks file is empty. Its signatures 5@9000 and 6@2000 come only from
        // AccountBookmarks, and 6@2000 is also in Default.
        writeJson(folder / "Profile 2/AccountBookmarks",
                  bookmarksFile({fileNode("5", fileDateOf(9000)), fileNode("6", fileDateOf(2000))}));
        // Profile 10 has a folder and a Local State entry but no bookmark files, so it is listed
        // with no signatures.
        std::filesystem::create_directories(folder / "Profile 10");
    }

    TemporaryFolder home;
    std::filesystem::path folder;
};

TEST_F(ChromiumFolder, ListsAndNamesProfilesInCodePointOrder) {
    EXPECT_EQ(folder, home.path() / ".config/chromium");
    auto catalog = ChromeProfileCatalog::load({folder});
    // Code point order puts Profile 10 before Profile 2 because '1' sorts before '2'. Default
    // shows as Ann because it uses the default name and has a given account name; the other two
    // keep their stored names.
    EXPECT_EQ(directoriesOf(catalog), (std::vector<std::string>{"Default", "Profile 10", "Profile 2"}));
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"Ann", "Travel", "Work"}));
    EXPECT_EQ(catalog.entries[0].nodes, (Signatures{"5@1000", "6@2000", "7@3000", "8@4000"}));
    EXPECT_TRUE(catalog.entries[1].nodes.empty());
    EXPECT_EQ(catalog.entries[2].nodes, (Signatures{"5@9000", "6@2000"}));
}

TEST_F(ChromiumFolder, MatchesATreeToTheProfileSharingTheMostNodes) {
    auto catalog = ChromeProfileCatalog::load({folder});
    struct Case {
        const char* what;
        ChromeBookmarks tree;
        const char* expected;
    };
    // Tree dates are truncated, so 1000.4 signs as 5@1000. Default wins the first case with two
    // shared signatures against Profile 2's one (6@2000). The pair 5@9000 and 8@4000 shares one
    // with each profile, a tie, so nothing matches. Undated nodes and empty or missing roots have
    // nothing to share.
    for (const Case& c : std::vector<Case>{
             {"local bookmarks", tree({treeNode("5", 1000.4), treeNode("6", 2000)}), "Default"},
             {"nested under other", tree({}, {treeNode("7", 3000, {treeNode("8", 4000.9)})}), "Default"},
             {"account bookmarks only", tree({treeNode("5", 9000)}), "Profile 2"},
             {"one shared with each", tree({treeNode("5", 9000), treeNode("8", 4000)}), "(none)"},
             {"two against one", tree({treeNode("5", 1000), treeNode("6", 2000), treeNode("7", 3000)}), "Default"},
             {"nothing shared", tree({treeNode("5", 1)}), "(none)"},
             {"no dates", tree({treeNode("5", std::nullopt), treeNode("6", std::nullopt)}), "(none)"},
             {"empty roots", tree({}), "(none)"},
             {"no roots", ChromeBookmarks{}, "(none)"},
         }) {
        EXPECT_EQ(matchedDirectory(catalog, c.tree), c.expected) << c.what;
    }
}

TEST_F(ChromiumFolder, ProfilesOfAFolderListedTwiceNeverMatch) {
    // Chromium and Ungoogled Chromium share this folder.
    auto catalog = ChromeProfileCatalog::load(Browser::withID("chromium")->familyDirectories(linuxRoot(home)));
    // The shared folder is loaded twice, giving three entries per copy, and entry 0 equals entry
    // 3.
    EXPECT_EQ(catalog.entries.size(), 6u);
    EXPECT_EQ(catalog.entries[0], catalog.entries[3]);
    // Both copies of Default hold the same signatures, and no profile is chosen even though this
    // tree would match Default alone.
    EXPECT_EQ(matchedDirectory(catalog, tree({treeNode("5", 1000), treeNode("6", 2000)})), "(none)");
}

TEST_F(ChromiumFolder, ABadFolderContributesNothingAndTheOthersStillCount) {
    TemporaryFolder other;
    const auto missing = other / "missing";
    const auto notJson = other / "not-json";
    const auto badValue = other / "bad-value";
    const auto noCache = other / "no-cache";
    files::writeAtomically(notJson / "Local State", "{\"profile\":");
    // bad-value has a valid Default entry beside one that is not an object, yet none of its
    // profiles appear: one bad value drops the whole folder.
    writeJson(badValue / "Local State", localState({{"Default", {{"name", "A"}}}, {"Other", "not an object"}}));
    // Here profile is an array, so there is no info_cache object to read.
    writeJson(noCache / "Local State", json{{"profile", json::array()}});
    writeJson(other / "empty/Local State", localState(json::object()));

    // The real folder comes last and still yields its three profiles, so earlier failures neither
    // throw nor stop the scan.
    auto catalog = ChromeProfileCatalog::load({missing, notJson, badValue, noCache, other / "empty", folder});
    EXPECT_EQ(directoriesOf(catalog), (std::vector<std::string>{"Default", "Profile 10", "Profile 2"}));
}

TEST(ChromeProfileCatalog, DisplayNamePrefersTheAccountNameOnlyForADefaultName) {
    TemporaryFolder folder;
    writeJson(folder / "Local State",
              localState({
                  {"p1", {{"name", "Person 1"}, {"is_using_default_name", true}, {"gaia_given_name", "Ann"}}},
                  {"p2",
                   {{"name", "Person 2"}, {"is_using_default_name", true}, {"gaia_given_name", ""},
                    {"gaia_name", "Bob Smith"}}},
                  {"p3", {{"name", "Person 3"}, {"is_using_default_name", true}, {"gaia_name", ""}}},
                  {"p4", {{"name", "Mine"}, {"is_using_default_name", false}, {"gaia_given_name", "Ann"}}},
                  {"p5", {{"name", "Mine"}, {"is_using_default_name", "true"}, {"gaia_given_name", "Ann"}}},
                  {"p6", {{"name", 7}, {"is_using_default_name", true}, {"gaia_given_name", 8}}},
                  {"p7", json::object()},
              }));
    // p1 uses its given name. p2's given name is empty, so gaia_name follows. p3 has only an empty
    // gaia_name, so the stored name stays. p4 is not using the default name. p5's flag is the
    // string "true", not a boolean. p6 and p7 have no string name and give an empty one.
    EXPECT_EQ(namesOf(ChromeProfileCatalog::load({folder.path()})),
              (std::vector<std::string>{"Ann", "Bob Smith", "Person 3", "Mine", "Mine", "", ""}));
}

TEST(ChromeProfileCatalog, FolderNamesThatAreNotPlainNamesAreListedButNeverRead) {
    TemporaryFolder root;
    const auto data = root / "data";
    const auto outside = root / "outside";
    // Bookmarks files where a crafted name would lead.
    writeJson(root / "Bookmarks", bookmarksFile({fileNode("1", fileDateOf(1))}));
    writeJson(data / "Bookmarks", bookmarksFile({fileNode("2", fileDateOf(2))}));
    writeJson(outside / "Bookmarks", bookmarksFile({fileNode("3", fileDateOf(3))}));
    // Joined to data, these keys would lead to data itself, to its parent root or to outside, and
    // each of those places holds a Bookmarks file.
    writeJson(data / "Local State", localState({{"..", json::object()},
                                                 {".", json::object()},
                                                 {"", json::object()},
                                                 {"../outside", json::object()},
                                                 {outside.string(), json::object()}}));

    auto catalog = ChromeProfileCatalog::load({data});
    ASSERT_EQ(catalog.entries.size(), 5u);
    // All five are listed, yet none has signatures, because names that are not plain single
    // components are never used to read files.
    for (const auto& entry : catalog.entries) EXPECT_TRUE(entry.nodes.empty()) << entry.directory;
}

TEST(ChromeProfileCatalog, FileSignaturesSkipAtTheSmallestBadUnit) {
    json bar = json::array({
        // Undated or badly dated nodes give nothing, but their children count.
        {{"id", "10"}, {"date_added", ""}, {"children", {fileNode("11", fileDateOf(11))}}},
        {{"id", "12"}, {"date_added", "12a"}, {"children", {fileNode("13", fileDateOf(13))}}},
        {{"id", "14"}, {"date_added", fileDateOf(14)}, {"children", {fileNode("15", fileDateOf(15))}}},
        {{"id", 16}, {"date_added", std::to_string(fileDateOf(16))}},
        // One element that is not an object drops the whole list below it.
        {{"id", "17"}, {"date_added", std::to_string(fileDateOf(17))},
         {"children", {fileNode("18", fileDateOf(18)), "stray"}}},
    });
    json file = bookmarksFile(bar);
    // A root that is not an object is skipped. The stray 5 in other's children drops node 20 along
    // with its list.
    file["roots"]["weird"] = "not a folder";
    file["roots"]["other"]["children"] = {fileNode("20", fileDateOf(20)), 5};
    // Node 14's date_added is a number rather than a string, and 16's id is a number, so neither
    // signs. Node 17 keeps its own signature while 18 is lost with its list.
    EXPECT_EQ(ChromeProfileCatalog::signatures(file.dump()), (Signatures{"11@11", "13@13", "15@15", "17@17"}));

    // Empty text, a top-level array, roots as an array, a root that is an array and truncated JSON
    // all give an empty set rather than an error.
    for (const char* bad : {"", "[]", "{\"roots\":[]}", "{\"roots\":{\"bookmark_bar\":[1]}}", "{\"roots\":"}) {
        EXPECT_TRUE(ChromeProfileCatalog::signatures(std::string_view(bad)).empty()) << bad;
    }
}

TEST(ChromeProfileCatalog, ConvertsFileDatesRoundingDown) {
    struct Case {
        const char* dateAdded;
        std::optional<std::int64_t> expected;
    };
    // Conversion floors toward negative infinity: 1500 microseconds past the epoch gives 1, and
    // 1500 before it gives -2, not -1. A leading plus is allowed, but spaces, decimals, exponents,
    // hex, a doubled sign and values past 64 bits are not. The largest int64 converts because
    // subtracting the gap only lowers it.
    for (const Case& c : std::vector<Case>{
             {"11644473600001500", 1},
             {"11644473599998500", -2},
             {"11644473600000000", 0},
             {"+11644473600001000", 1},
             {"13273183783627686", dateMilliseconds},
             {"0", -11644473600000},
             {"-9223372036854775807", std::nullopt},  // the subtraction leaves 64 bits
             {"9223372036854775807", (9223372036854775807 - 11644473600000000) / 1000},
             {"9223372036854775808", std::nullopt},
             {"", std::nullopt},
             {"+", std::nullopt},
             {"-", std::nullopt},
             {"+-1", std::nullopt},
             {" 1", std::nullopt},
             {"1 ", std::nullopt},
             {"1.0", std::nullopt},
             {"1e3", std::nullopt},
             {"0x10", std::nullopt},
         }) {
        EXPECT_EQ(ChromeProfileCatalog::millisecondsFromFileDate(c.dateAdded), c.expected) << c.dateAdded;
    }
}

TEST(ChromeProfileCatalog, ConvertsTreeDatesDroppingTheFraction) {
    const double big = 9223372036854775808.0;
    struct Case {
        double dateAdded;
        std::optional<std::int64_t> expected;
    };
    // Tree dates truncate toward zero, so -1.9 gives -1 where a file date would floor. -2^63 is
    // exactly the int64 minimum and converts. 2^63, huge values, infinity and NaN do not.
    for (const Case& c : std::vector<Case>{
             {1.9, 1},
             {-1.9, -1},
             {0.0, 0},
             {treeDate, dateMilliseconds},
             {-big, std::numeric_limits<std::int64_t>::min()},
             {big, std::nullopt},
             {1e300, std::nullopt},
             {-1e300, std::nullopt},
             {std::numeric_limits<double>::infinity(), std::nullopt},
             {std::nan(""), std::nullopt},
         }) {
        EXPECT_EQ(ChromeProfileCatalog::millisecondsFromTreeDate(c.dateAdded), c.expected) << c.dateAdded;
    }
    // A node dated out of range gives no signature but its children still do.
    auto signatures = ChromeProfileCatalog::signatures(tree({treeNode("1", big, {treeNode("2", 2.5)})}));
    EXPECT_EQ(signatures, (Signatures{"2@2"}));
}

TEST(ChromeProfileCatalog, ReadsTheRealBookmarksFile) {
    TemporaryFolder home;
    const auto folder = *Browser::withID("chrome")->dataDirectory(linuxRoot(home));
    std::filesystem::create_directories(folder / "Default");
    std::filesystem::copy_file(std::filesystem::path(QUENDRAL_FIXTURES) / "real/chrome-Bookmarks.json",
                               folder / "Default/Bookmarks");
    writeJson(folder / "Local State",
              localState({{"Default", {{"name", "Person 1"}}}, {"Profile 1", {{"name", "Other"}}}}));

    // Profile 1 comes only from Local State and has no bookmark file, giving two entries; only
    // Default's signatures are checked.
    auto catalog = ChromeProfileCatalog::load(ChromeProfileCatalog::chromeDirectories(linuxRoot(home)));
    ASSERT_EQ(catalog.entries.size(), 2u);
    EXPECT_EQ(catalog.entries[0].nodes,
              (Signatures{"8@1628710183627", "18@1629313667908", "9@1628710183628", "13@1629313593188",
                          "14@1629313602895", "7@1628710165341", "16@1629313634597", "17@1629313638916",
                          "15@1629313617137"}));
    // The same nodes as the extension reports them, milliseconds with a fraction.
    EXPECT_EQ(matchedDirectory(catalog, tree({treeNode("8", treeDate), treeNode("18", 1629313667908.194)})),
              "Default");
}

TEST(ChromeProfileCatalog, ChromeDirectoriesAreTheGoogleChromeChannels) {
    TemporaryFolder home;
    const auto config = home.path() / ".config";
    EXPECT_EQ(ChromeProfileCatalog::chromeDirectories(linuxRoot(home)),
              (std::vector{config / "google-chrome", config / "google-chrome-beta", config / "google-chrome-unstable"}));
    const auto support = home.path() / "Library/Application Support";
    EXPECT_EQ(ChromeProfileCatalog::chromeDirectories(Browser::DataRoot::macOS(home.path())),
              (std::vector{support / "Google/Chrome", support / "Google/Chrome Beta", support / "Google/Chrome Dev",
                           support / "Google/Chrome Canary"}));
}

}  // namespace
}  // namespace quendral
