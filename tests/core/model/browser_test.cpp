/*
 * Pins the browser catalogue: each entry's id, name, bundle identifier, macOS folders, family and
 * Linux folders, in a fixed order, checked against a table kept here. The lookups by id, bundle
 * identifier, desktop-file id and executable path run through one table of keys. The folder
 * queries run against a temporary home, so existence on disk can be switched on per case. The
 * derived lists, family folders and deduplicated folders, are checked for order and for the folder
 * that two entries share.
 */
#include "core/model/browser.h"

#include <fstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using Family = Browser::Family;
using Paths = std::vector<std::string>;
using Root = Browser::DataRoot;
using testing::TemporaryHome;

// The Linux folders of a home with every XDG folder at its default.
Root linuxUnder(const std::filesystem::path& home) {
    // underHome fills every XDG folder from the home, so config is home/.config, the base that
    // every Linux path in these tests is joined to.
    return Root::of(UserPaths::underHome(home));
}

// One expected entry. macPaths are relative to Application Support and linuxPaths to the config
// folder; an empty linuxPaths means the entry has no Linux folder.
struct CatalogueRow {
    const char* id;
    const char* name;
    const char* bundleIdentifier;
    Paths macPaths;
    Family family;
    Paths linuxPaths;
};

// The test below compares this table row by row with Browser::all(), so an entry inserted in one
// and not the other shifts every later row. Two entries share the same folder on both systems.
const std::vector<CatalogueRow>& expectedCatalogue() {
    static const std::vector<CatalogueRow> rows = {
        {"chrome", "Google Chrome", "com.google.Chrome", {"Google/Chrome"}, Family::chrome, {"google-chrome"}},
        {"chrome-beta", "Google Chrome Beta", "com.google.Chrome.beta", {"Google/Chrome Beta"}, Family::chrome,
         {"google-chrome-beta"}},
        {"chrome-dev", "Google Chrome Dev", "com.google.Chrome.dev", {"Google/Chrome Dev"}, Family::chrome,
         {"google-chrome-unstable"}},
        {"chrome-canary", "Google Chrome Canary", "com.google.Chrome.canary", {"Google/Chrome Canary"},
         Family::chrome, {}},
        {"brave", "Brave", "com.brave.Browser", {"BraveSoftware/Brave-Browser"}, Family::brave,
         {"BraveSoftware/Brave-Browser"}},
        {"brave-beta", "Brave Beta", "com.brave.Browser.beta", {"BraveSoftware/Brave-Browser-Beta"}, Family::brave,
         {"BraveSoftware/Brave-Browser-Beta"}},
        {"brave-nightly", "Brave Nightly", "com.brave.Browser.nightly", {"BraveSoftware/Brave-Browser-Nightly"},
         Family::brave, {"BraveSoftware/Brave-Browser-Nightly"}},
        {"edge", "Microsoft Edge", "com.microsoft.edgemac", {"Microsoft Edge"}, Family::edge, {"microsoft-edge"}},
        {"edge-beta", "Microsoft Edge Beta", "com.microsoft.edgemac.Beta", {"Microsoft Edge Beta"}, Family::edge,
         {"microsoft-edge-beta"}},
        {"edge-dev", "Microsoft Edge Dev", "com.microsoft.edgemac.Dev", {"Microsoft Edge Dev"}, Family::edge,
         {"microsoft-edge-dev"}},
        {"edge-canary", "Microsoft Edge Canary", "com.microsoft.edgemac.Canary", {"Microsoft Edge Canary"},
         Family::edge, {}},
        {"vivaldi", "Vivaldi", "com.vivaldi.Vivaldi", {"Vivaldi"}, Family::vivaldi, {"vivaldi"}},
        {"vivaldi-snapshot", "Vivaldi Snapshot", "com.vivaldi.Vivaldi.snapshot", {"Vivaldi Snapshot"},
         Family::vivaldi, {"vivaldi-snapshot"}},
        {"chromium", "Chromium", "org.chromium.Chromium", {"Chromium"}, Family::chromium, {"chromium"}},
        {"ungoogled-chromium", "Ungoogled Chromium", "io.ungoogled-software.ungoogled-chromium", {"Chromium"},
         Family::chromium, {"chromium"}},
        {"arc", "Arc", "company.thebrowser.Browser", {"Arc/User Data", "Arc"}, Family::arc, {}},
        {"dia", "Dia", "company.thebrowser.dia", {"Dia/User Data", "Dia"}, Family::dia, {}},
        {"comet", "Comet", "ai.perplexity.comet", {"Comet", "ai.perplexity.comet"}, Family::comet, {}},
        {"opera", "Opera", "com.operasoftware.Opera", {"com.operasoftware.Opera"}, Family::opera, {"opera"}},
        {"opera-beta", "Opera Beta", "com.operasoftware.OperaNext", {"com.operasoftware.OperaNext"}, Family::opera,
         {"opera-beta"}},
        {"opera-developer", "Opera Developer", "com.operasoftware.OperaDeveloper",
         {"com.operasoftware.OperaDeveloper"}, Family::opera, {"opera-developer"}},
        {"opera-gx", "Opera GX", "com.operasoftware.OperaGX", {"com.operasoftware.OperaGX"}, Family::opera, {}},
        {"opera-air", "Opera Air", "com.operasoftware.OperaAir", {"com.operasoftware.OperaAir"}, Family::opera, {}},
        {"yandex", "Yandex Browser", "ru.yandex.desktop.yandex-browser", {"Yandex/YandexBrowser"}, Family::yandex,
         {"yandex-browser"}},
        {"whale", "NAVER Whale", "com.naver.Whale", {"Naver/Whale", "Naver/Naver Whale"}, Family::whale, {}},
        {"thorium", "Thorium", "org.chromium.Thorium", {"Thorium"}, Family::thorium, {"thorium"}},
        {"helium", "Helium", "net.imput.helium", {"net.imput.helium"}, Family::helium, {"net.imput.helium"}},
        {"wavebox", "Wavebox", "io.wavebox.wavebox", {"WaveboxApp"}, Family::wavebox, {}},
        {"epic", "Epic Privacy Browser", "com.hiddenreflex.Epic", {"HiddenReflex/Epic"}, Family::epic, {}},
    };
    return rows;
}

// Joins each relative path to base, keeping their order, which gives the absolute folders the
// catalogue should report; an empty list gives an empty result.
std::vector<std::filesystem::path> under(const std::filesystem::path& base, const Paths& relative) {
    std::vector<std::filesystem::path> folders;
    for (const auto& path : relative) folders.push_back(base / path);
    return folders;
}

// Turns a lookup result into a string with "(none)" for a null pointer, so misses compare and
// print like hits.
std::string idOf(const Browser* browser) {
    return browser ? browser->id : "(none)";
}

TEST(BrowserCatalogue, HoldsEveryEntryInOrderWithItsMacAndLinuxFolders) {
    TemporaryHome home;
    const auto mac = Root::macOS(home.path());
    const auto xdg = linuxUnder(home.path());
    const auto& rows = expectedCatalogue();
    ASSERT_EQ(Browser::all().size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // dataPath() is the first mac path, and isChrome() is true exactly for entries of
        // Family::chrome. The home is empty, so the folder lists come from the catalogue alone,
        // not from the disk.
        const Browser& browser = Browser::all()[index];
        const CatalogueRow& row = rows[index];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(browser.id, row.id);
        EXPECT_EQ(browser.name, row.name);
        EXPECT_EQ(browser.bundleIdentifier, row.bundleIdentifier);
        EXPECT_EQ(browser.dataPaths, row.macPaths);
        EXPECT_EQ(browser.dataPath(), row.macPaths.front());
        EXPECT_EQ(browser.family, row.family);
        EXPECT_EQ(browser.isChrome(), row.family == Family::chrome);
        EXPECT_EQ(browser.dataDirectories(mac), under(home.path() / "Library/Application Support", row.macPaths));
        EXPECT_EQ(browser.dataDirectories(xdg), under(home.path() / ".config", row.linuxPaths));
    }
}

TEST(BrowserCatalogue, LinuxFoldersLieInTheConfigFolder) {
    UserPaths paths = UserPaths::underHome("/home/u");
    // Root::of builds the Linux desktop root from the config folder, so changing config alone
    // moves every browser folder.
    EXPECT_EQ(Root::of(paths), Root::linuxDesktop("/home/u/.config"));
    paths.config = "/etc/xdg-user";
    EXPECT_EQ(Browser::withID("chrome")->dataDirectories(Root::of(paths)),
              std::vector<std::filesystem::path>{"/etc/xdg-user/google-chrome"});
}

// Each finder with the key it is given and the entry it should name.
struct LookupCase {
    // A plain function pointer, which is why the four finders below wrap the static members in one
    // common signature.
    const Browser* (*find)(std::string_view key);
    const char* key;
    const char* expected;
};

const Browser* byID(std::string_view key) { return Browser::withID(key); }
const Browser* byBundle(std::string_view key) { return Browser::withBundleIdentifier(key); }
const Browser* byDesktopFile(std::string_view key) { return Browser::withDesktopFileID(key); }
const Browser* byExecutable(std::string_view key) { return Browser::withExecutable(key); }

TEST(BrowserCatalogue, FindsEntriesByTheirKeys) {
    // Each block pins one finder's rule. Ids match exactly. Bundle identifiers match whole but
    // ignore case. Desktop-file ids match with or without the .desktop suffix, case-sensitively.
    // Executables match only when absolute and directly inside a known install folder, after
    // doubled slashes and "." are normalized and a " (deleted)" suffix is dropped.
    for (const LookupCase& c : std::vector<LookupCase>{
             // ids match exactly
             {byID, "chrome", "chrome"},
             {byID, "CHROME", "(none)"},
             {byID, " chrome", "(none)"},
             {byID, "chrome ", "(none)"},
             {byID, "", "(none)"},
             {byID, "safari", "(none)"},
             // bundle identifiers match whole, ignoring case
             {byBundle, "com.google.Chrome", "chrome"},
             {byBundle, "COM.GOOGLE.CHROME", "chrome"},
             {byBundle, "com.google.chrome.beta", "chrome-beta"},
             {byBundle, "org.chromium.Chromium", "chromium"},
             {byBundle, "com.google.Chrome.helper", "(none)"},
             {byBundle, "com.google.Chrom", "(none)"},
             {byBundle, "", "(none)"},
             // desktop-file ids, with or without their suffix
             {byDesktopFile, "google-chrome", "chrome"},
             {byDesktopFile, "google-chrome.desktop", "chrome"},
             {byDesktopFile, "google-chrome-unstable", "chrome-dev"},
             {byDesktopFile, "chromium-browser", "chromium"},
             {byDesktopFile, "vivaldi-stable", "vivaldi"},
             {byDesktopFile, "brave-browser-nightly.desktop", "brave-nightly"},
             {byDesktopFile, "Google-Chrome", "(none)"},
             {byDesktopFile, ".desktop", "(none)"},
             {byDesktopFile, "", "(none)"},
             {byDesktopFile, "app.quendral.mac", "(none)"},
             // executables directly in a known install folder
             {byExecutable, "/opt/google/chrome/chrome", "chrome"},
             {byExecutable, "/opt/google/chrome/chrome (deleted)", "chrome"},
             {byExecutable, "/opt/google/chrome-beta/chrome", "chrome-beta"},
             {byExecutable, "/opt/google/chrome-unstable/chrome", "chrome-dev"},
             {byExecutable, "/usr/lib/chromium/chromium", "chromium"},
             {byExecutable, "/usr/lib64/chromium-browser/chromium-browser", "chromium"},
             {byExecutable, "/opt/brave.com/brave-beta/brave", "brave-beta"},
             {byExecutable, "/opt/microsoft/msedge/msedge", "edge"},
             {byExecutable, "/opt/vivaldi/vivaldi-bin", "vivaldi"},
             {byExecutable, "/usr/lib/x86_64-linux-gnu/opera/opera", "opera"},
             {byExecutable, "//opt//google/chrome/./chrome", "chrome"},
             {byExecutable, "/opt/google/chrome/subfolder/helper", "(none)"},
             {byExecutable, "/usr/lib/chromium-other/chromium", "(none)"},
             {byExecutable, "/usr/bin/google-chrome", "(none)"},
             {byExecutable, "opt/google/chrome/chrome", "(none)"},
             {byExecutable, "", "(none)"},
         }) {
        // The key is printed in quotes so that a leading or trailing space in a failing case stays
        // visible.
        EXPECT_EQ(idOf(c.find(c.key)), c.expected) << "key: \"" << c.key << "\"";
    }
    // Lookups return a pointer into the catalogue itself, so the entry found by id has the address
    // of the first entry.
    EXPECT_EQ(Browser::withID("chrome"), &Browser::all()[0]);
}

TEST(BrowserCatalogue, FindsTheOutermostApplicationBundle) {
    struct Case {
        const char* executable;
        std::optional<std::filesystem::path> expected;
    };
    // The outermost bundle component wins, so a helper bundle nested inside another gives the
    // outer one. .APP fails on case and .application fails, while .app.bundle is accepted;
    // relative paths and the root give nothing.
    for (const Case& c : std::vector<Case>{
             {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", "/Applications/Google Chrome.app"},
             {"/Applications/Google Chrome.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper",
              "/Applications/Google Chrome.app"},
             {"/Library/Plug.app.bundle/Contents/MacOS/x", "/Library/Plug.app.bundle"},
             {"/Applications/Chrome.APP/Contents/MacOS/Chrome", std::nullopt},
             {"/usr/bin/chromium", std::nullopt},
             {"/Applications/x.application/y", std::nullopt},
             {"/", std::nullopt},
             {"Applications/Chrome.app/x", std::nullopt},
         }) {
        EXPECT_EQ(Browser::outermostApp(c.executable), c.expected) << c.executable;
    }
}

TEST(BrowserCatalogue, DataDirectoryIsTheFirstThatExistsElseTheFirst) {
    TemporaryHome home;
    const auto mac = Root::macOS(home.path());
    const auto support = home.path() / "Library/Application Support";
    const Browser& arc = *Browser::withID("arc");
    // dataDirectory tries the entry's mac paths in order and returns the first that exists, or the
    // first path when none does.
    EXPECT_EQ(arc.dataDirectory(mac), support / "Arc/User Data");

    std::filesystem::create_directories(support / "Arc");
    // Only the second path exists now, so it is chosen over the missing first.
    EXPECT_EQ(arc.dataDirectory(mac), support / "Arc");

    // Existence is all that counts: a file in the first place wins too.
    std::ofstream(support / "Arc/User Data") << "";
    // Both paths exist now, so order alone decides and the first returns.
    EXPECT_EQ(arc.dataDirectory(mac), support / "Arc/User Data");

    // On Linux the lookup gives the first folder even though nothing exists on disk; an entry with
    // no Linux folders gives nullopt instead.
    EXPECT_EQ(Browser::withID("chrome")->dataDirectory(linuxUnder(home.path())), home.path() / ".config/google-chrome");
    EXPECT_EQ(arc.dataDirectory(linuxUnder(home.path())), std::nullopt);
}

TEST(BrowserCatalogue, FamilyDirectoriesListTheWholeFamilyInCatalogueOrder) {
    TemporaryHome home;
    const auto mac = Root::macOS(home.path());
    const auto support = home.path() / "Library/Application Support";
    const auto config = home.path() / ".config";

    // familyDirectories lists every entry of the family in catalogue order, whichever member asks,
    // so the beta entry gets the stable folder first. On Linux the two members without Linux paths
    // drop out, which leaves three folders.
    EXPECT_EQ(Browser::withID("edge-beta")->familyDirectories(mac),
              under(support, {"Microsoft Edge", "Microsoft Edge Beta", "Microsoft Edge Dev", "Microsoft Edge Canary"}));
    EXPECT_EQ(Browser::withID("edge")->familyDirectories(linuxUnder(home.path())),
              under(config, {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev"}));
    // Duplicates are kept: both entries of this family name the same folder, so it appears twice,
    // unlike in distinctDataDirectories.
    EXPECT_EQ(Browser::withID("chromium")->familyDirectories(mac), under(support, {"Chromium", "Chromium"}));
    EXPECT_EQ(Browser::withID("chromium")->familyDirectories(linuxUnder(home.path())),
              under(config, {"chromium", "chromium"}));
    EXPECT_EQ(Browser::withID("whale")->familyDirectories(mac), under(support, {"Naver/Whale", "Naver/Naver Whale"}));
    // A family with no Linux folders gives an empty list.
    EXPECT_TRUE(Browser::withID("arc")->familyDirectories(linuxUnder(home.path())).empty());
}

TEST(BrowserCatalogue, DistinctDataDirectoriesNameTheSharedChromiumFolderOnce) {
    TemporaryHome home;
    const auto mac = Root::macOS(home.path());
    // Four entries carry two mac paths each, hence 33 paths; dropping the one repeat leaves 32.
    const auto macFolders = Browser::distinctDataDirectories(mac);
    // 29 entries, 33 paths, "Chromium" shared by two entries.
    EXPECT_EQ(macFolders.size(), 32u);
    EXPECT_EQ(std::count(macFolders.begin(), macFolders.end(), home.path() / "Library/Application Support/Chromium"),
              1);

    const auto linuxFolders = Browser::distinctDataDirectories(linuxUnder(home.path()));
    EXPECT_EQ(linuxFolders.front(), home.path() / ".config/google-chrome");
    EXPECT_EQ(std::count(linuxFolders.begin(), linuxFolders.end(), home.path() / ".config/chromium"), 1);
    // On Linux, 19 entries have one path each and the rest have none. Counting the shared folder
    // once leaves 18, and catalogue order puts the first entry's folder at the front.
    EXPECT_EQ(linuxFolders.size(), 18u);
}

TEST(BrowserCatalogue, DistinctFoldersKeepEachFolderWhereItFirstAppears) {
    // Order of first appearance is kept, not sorted order, so /b stays ahead of /a.
    EXPECT_EQ(distinctFolders({"/b", "/a", "/b", "/c", "/a"}), (std::vector<std::filesystem::path>{"/b", "/a", "/c"}));
    EXPECT_TRUE(distinctFolders({}).empty());
}

TEST(BrowserCatalogue, EqualityAndHashCoverEveryField) {
    // A single path string becomes a one-element path list, so this entry equals one built from
    // the list directly.
    Browser one("x", "X", "com.x", "X", Family::chrome);
    EXPECT_EQ(one.dataPaths, Paths{"X"});
    Browser same("x", "X", "com.x", Paths{"X"}, Family::chrome);
    Browser otherPaths("x", "X", "com.x", Paths{"X", "Y"}, Family::chrome);
    Browser otherFamily("x", "X", "com.x", "X", Family::brave);
    // The trailing argument adds Linux folders, and it takes part in equality just as the mac
    // paths and family do.
    Browser otherLinux("x", "X", "com.x", "X", Family::chrome, {{"x"}, {}, {}});
    EXPECT_EQ(one, same);
    EXPECT_EQ(std::hash<Browser>{}(one), std::hash<Browser>{}(same));
    EXPECT_NE(one, otherPaths);
    EXPECT_NE(one, otherFamily);
    EXPECT_NE(one, otherLinux);

    // Every catalogue entry must differ in equality and hashing. The two entries that share
    // folders still differ by id and bundle identifier, so the set keeps all of them.
    std::unordered_set<Browser> set(Browser::all().begin(), Browser::all().end());
    EXPECT_EQ(set.size(), Browser::all().size());
}

TEST(BrowserCatalogue, FamiliesReadAndWriteTheirNames) {
    const std::vector<const char*> names = {"chrome", "brave",   "edge",   "vivaldi", "chromium",
                                            "arc",    "dia",     "comet",  "opera",   "yandex",
                                            "whale",  "thorium", "helium", "wavebox", "epic"};
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The cast from index assumes Family's enumerators run 0 to 14 in exactly this order, so
        // reordering either the enum or this list breaks the pairs.
        auto family = static_cast<Family>(index);
        EXPECT_STREQ(Browser::rawValue(family), names[index]);
        EXPECT_EQ(Browser::familyFromRawValue(names[index]), family);
    }
    // Reading a family name is case-sensitive, and an empty name matches nothing.
    EXPECT_EQ(Browser::familyFromRawValue("Chrome"), std::nullopt);
    EXPECT_EQ(Browser::familyFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace quendral
