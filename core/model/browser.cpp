/*
 * The catalogue of known browsers and the lookups over it. Each entry gives an id, a display name,
 * a bundle identifier, data folder paths relative to the macOS data root, a family, and Linux data
 * paths, desktop file IDs and executable folders. A DataRoot chooses the system and the folder
 * that the relative paths join onto, so dataDirectories and dataDirectory behave the same on both
 * systems. The lookups by id, bundle identifier, desktop file ID or executable scan the catalogue
 * in order and return the first match. Family names convert to and from text through their index
 * in one table.
 */
#include "core/model/browser.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>
#include <utility>

namespace quendral {

namespace {

using Family = Browser::Family;
using Paths = std::vector<std::string>;

// Indexed by the Family enumerator's value in both directions (rawValue and familyFromRawValue),
// so the entries must stay in the enum's order and the count must match the number of families.
constexpr std::array<const char*, 15> familyNames = {
    "chrome", "brave",  "edge",  "vivaldi", "chromium", "arc",    "dia",  "comet",
    "opera",  "yandex", "whale", "thorium", "helium",   "wavebox", "epic",
};

// The three lists in LinuxInstall's order: data paths relative to the Linux root, desktop file IDs
// without ".desktop", and absolute executable folders.
Browser::LinuxInstall onLinux(Paths dataPaths, Paths desktopFileIDs, Paths executableDirectories) {
    return {std::move(dataPaths), std::move(desktopFileIDs), std::move(executableDirectories)};
}

// Browsers without a Linux build have no Linux folders at all, so nothing is
// installed into or read from a folder no browser uses.
std::vector<Browser> makeCatalogue() {
    // An empty LinuxInstall: on Linux, dataDirectories for such an entry is empty and
    // dataDirectory returns nothing, and neither desktop-file nor executable lookups can match it.
    const Browser::LinuxInstall none;
    return {
        {"chrome", "Google Chrome", "com.google.Chrome", "Google/Chrome", Family::chrome,
         onLinux({"google-chrome"}, {"google-chrome"}, {"/opt/google/chrome"})},
        {"chrome-beta", "Google Chrome Beta", "com.google.Chrome.beta", "Google/Chrome Beta", Family::chrome,
         onLinux({"google-chrome-beta"}, {"google-chrome-beta"}, {"/opt/google/chrome-beta"})},
        // Linux calls the dev channel "unstable".
        {"chrome-dev", "Google Chrome Dev", "com.google.Chrome.dev", "Google/Chrome Dev", Family::chrome,
         onLinux({"google-chrome-unstable"}, {"google-chrome-unstable"}, {"/opt/google/chrome-unstable"})},
        {"chrome-canary", "Google Chrome Canary", "com.google.Chrome.canary", "Google/Chrome Canary", Family::chrome,
         none},
        {"brave", "Brave", "com.brave.Browser", "BraveSoftware/Brave-Browser", Family::brave,
         onLinux({"BraveSoftware/Brave-Browser"}, {"brave-browser"}, {"/opt/brave.com/brave"})},
        {"brave-beta", "Brave Beta", "com.brave.Browser.beta", "BraveSoftware/Brave-Browser-Beta", Family::brave,
         onLinux({"BraveSoftware/Brave-Browser-Beta"}, {"brave-browser-beta"}, {"/opt/brave.com/brave-beta"})},
        {"brave-nightly", "Brave Nightly", "com.brave.Browser.nightly", "BraveSoftware/Brave-Browser-Nightly",
         Family::brave,
         onLinux({"BraveSoftware/Brave-Browser-Nightly"}, {"brave-browser-nightly"},
                 {"/opt/brave.com/brave-nightly"})},
        {"edge", "Microsoft Edge", "com.microsoft.edgemac", "Microsoft Edge", Family::edge,
         onLinux({"microsoft-edge"}, {"microsoft-edge"}, {"/opt/microsoft/msedge"})},
        {"edge-beta", "Microsoft Edge Beta", "com.microsoft.edgemac.Beta", "Microsoft Edge Beta", Family::edge,
         onLinux({"microsoft-edge-beta"}, {"microsoft-edge-beta"}, {"/opt/microsoft/msedge-beta"})},
        {"edge-dev", "Microsoft Edge Dev", "com.microsoft.edgemac.Dev", "Microsoft Edge Dev", Family::edge,
         onLinux({"microsoft-edge-dev"}, {"microsoft-edge-dev"}, {"/opt/microsoft/msedge-dev"})},
        {"edge-canary", "Microsoft Edge Canary", "com.microsoft.edgemac.Canary", "Microsoft Edge Canary",
         Family::edge, none},
        {"vivaldi", "Vivaldi", "com.vivaldi.Vivaldi", "Vivaldi", Family::vivaldi,
         onLinux({"vivaldi"}, {"vivaldi-stable"}, {"/opt/vivaldi"})},
        {"vivaldi-snapshot", "Vivaldi Snapshot", "com.vivaldi.Vivaldi.snapshot", "Vivaldi Snapshot", Family::vivaldi,
         onLinux({"vivaldi-snapshot"}, {"vivaldi-snapshot"}, {"/opt/vivaldi-snapshot"})},
        // Distributions package Chromium under two names and two library folders.
        {"chromium", "Chromium", "org.chromium.Chromium", "Chromium", Family::chromium,
         onLinux({"chromium"}, {"chromium", "chromium-browser"},
                 {"/usr/lib/chromium", "/usr/lib/chromium-browser", "/usr/lib64/chromium-browser"})},
        // Shares Chromium's folder (and, where packaged, its executable), as on macOS.
        {"ungoogled-chromium", "Ungoogled Chromium", "io.ungoogled-software.ungoogled-chromium", "Chromium",
         Family::chromium, onLinux({"chromium"}, {}, {})},
        {"arc", "Arc", "company.thebrowser.Browser", Paths{"Arc/User Data", "Arc"}, Family::arc, none},
        {"dia", "Dia", "company.thebrowser.dia", Paths{"Dia/User Data", "Dia"}, Family::dia, none},
        {"comet", "Comet", "ai.perplexity.comet", Paths{"Comet", "ai.perplexity.comet"}, Family::comet, none},
        {"opera", "Opera", "com.operasoftware.Opera", "com.operasoftware.Opera", Family::opera,
         onLinux({"opera"}, {"opera"}, {"/usr/lib/x86_64-linux-gnu/opera", "/usr/lib64/opera"})},
        {"opera-beta", "Opera Beta", "com.operasoftware.OperaNext", "com.operasoftware.OperaNext", Family::opera,
         onLinux({"opera-beta"}, {"opera-beta"}, {"/usr/lib/x86_64-linux-gnu/opera-beta", "/usr/lib64/opera-beta"})},
        {"opera-developer", "Opera Developer", "com.operasoftware.OperaDeveloper", "com.operasoftware.OperaDeveloper",
         Family::opera,
         onLinux({"opera-developer"}, {"opera-developer"},
                 {"/usr/lib/x86_64-linux-gnu/opera-developer", "/usr/lib64/opera-developer"})},
        {"opera-gx", "Opera GX", "com.operasoftware.OperaGX", "com.operasoftware.OperaGX", Family::opera, none},
        {"opera-air", "Opera Air", "com.operasoftware.OperaAir", "com.operasoftware.OperaAir", Family::opera, none},
        {"yandex", "Yandex Browser", "ru.yandex.desktop.yandex-browser", "Yandex/YandexBrowser", Family::yandex,
         onLinux({"yandex-browser"}, {"yandex-browser"}, {"/opt/yandex/browser"})},
        {"whale", "NAVER Whale", "com.naver.Whale", Paths{"Naver/Whale", "Naver/Naver Whale"}, Family::whale, none},
        {"thorium", "Thorium", "org.chromium.Thorium", "Thorium", Family::thorium,
         onLinux({"thorium"}, {"thorium-browser"}, {"/opt/chromium.org/thorium"})},
        // Ships as an AppImage, whose executable path changes with every start.
        {"helium", "Helium", "net.imput.helium", "net.imput.helium", Family::helium,
         onLinux({"net.imput.helium"}, {}, {})},
        {"wavebox", "Wavebox", "io.wavebox.wavebox", "WaveboxApp", Family::wavebox, none},
        {"epic", "Epic Privacy Browser", "com.hiddenreflex.Epic", "HiddenReflex/Epic", Family::epic, none},
    };
}

// Folds only A to Z; every other byte, including bytes of multi-byte UTF-8, must match exactly.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Catalogue order decides when several entries would match; for example both entries sharing the
// "chromium" Linux data path are after one desktop ID list, and only the first that lists the ID
// is returned.
template <typename Test>
const Browser* firstWhere(Test test) {
    const auto& all = Browser::all();
    auto found = std::find_if(all.begin(), all.end(), test);
    return found == all.end() ? nullptr : &*found;
}

}  // namespace

// The macOS root: relative data paths join onto home/Library/Application Support.
Browser::DataRoot Browser::DataRoot::macOS(const std::filesystem::path& home) {
    return {System::macOS, home / "Library" / "Application Support"};
}

// The Linux root is the configuration folder as given; the Linux relative paths join straight onto
// it.
Browser::DataRoot Browser::DataRoot::linuxDesktop(const std::filesystem::path& config) {
    return {System::linuxDesktop, config};
}

// Chosen at compile time: any non-Apple build uses the Linux layout.
Browser::DataRoot Browser::DataRoot::of(const UserPaths& paths) {
#if defined(__APPLE__)
    return macOS(paths.home);
#else
    return linuxDesktop(paths.config);
#endif
}

Browser::Browser(std::string id, std::string name, std::string bundleIdentifier, std::vector<std::string> dataPaths,
                 Family family, LinuxInstall linuxInstall)
    : id(std::move(id)),
      name(std::move(name)),
      bundleIdentifier(std::move(bundleIdentifier)),
      dataPaths(std::move(dataPaths)),
      family(family),
      linuxInstall(std::move(linuxInstall)) {}

// A single relative path becomes a one-element candidate list.
Browser::Browser(std::string id, std::string name, std::string bundleIdentifier, std::string dataPath, Family family,
                 LinuxInstall linuxInstall)
    : Browser(std::move(id), std::move(name), std::move(bundleIdentifier), std::vector{std::move(dataPath)}, family,
              std::move(linuxInstall)) {}

// The macOS system uses the entry's own dataPaths; any other system uses the Linux ones.
const std::vector<std::string>& Browser::relativeDataPaths(DataRoot::System system) const {
    return system == DataRoot::System::macOS ? dataPaths : linuxInstall.dataPaths;
}

// Candidate folders in the entry's order, none checked for existence.
std::vector<std::filesystem::path> Browser::dataDirectories(const DataRoot& root) const {
    std::vector<std::filesystem::path> folders;
    for (const auto& path : relativeDataPaths(root.system)) folders.push_back(root.folder / path);
    return folders;
}

// The first candidate that exists, or the first candidate when none does, so a caller always gets
// a folder to use or create; with two candidates and only the second present, the second is
// returned. A filesystem error while checking counts as absent, as the error_code overload reports
// it instead of throwing.
std::optional<std::filesystem::path> Browser::dataDirectory(const DataRoot& root) const {
    auto folders = dataDirectories(root);
    if (folders.empty()) return std::nullopt;
    for (const auto& folder : folders) {
        std::error_code error;
        if (std::filesystem::exists(folder, error)) return folder;
    }
    return folders.front();
}

// Every catalogue entry of the same family, this one included, in catalogue order; duplicates are
// kept, so two entries sharing a folder give it twice.
std::vector<std::filesystem::path> Browser::familyDirectories(const DataRoot& root) const {
    std::vector<std::filesystem::path> folders;
    for (const auto& browser : all()) {
        if (browser.family != family) continue;
        auto own = browser.dataDirectories(root);
        folders.insert(folders.end(), own.begin(), own.end());
    }
    return folders;
}

// A function-local static, built once on first use; C++ makes that first initialisation safe
// across threads, and the returned reference stays valid for the program's life.
const std::vector<Browser>& Browser::all() {
    static const std::vector<Browser> catalogue = makeCatalogue();
    return catalogue;
}

// All entries' candidate folders, with later repeats of the same path dropped.
std::vector<std::filesystem::path> Browser::distinctDataDirectories(const DataRoot& root) {
    std::vector<std::filesystem::path> folders;
    for (const auto& browser : all()) {
        auto own = browser.dataDirectories(root);
        folders.insert(folders.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return distinctFolders(std::move(folders));
}

// Exact, case-sensitive match on id.
const Browser* Browser::withID(std::string_view id) {
    return firstWhere([&](const Browser& browser) { return browser.id == id; });
}

// Bundle identifiers match ignoring ASCII case only.
const Browser* Browser::withBundleIdentifier(std::string_view identifier) {
    return firstWhere(
        [&](const Browser& browser) { return equalIgnoringASCIICase(browser.bundleIdentifier, identifier); });
}

// One ".desktop" suffix is stripped, so "name.desktop" and "name" look up alike; an ID that is
// empty after stripping returns null without a search.
const Browser* Browser::withDesktopFileID(std::string_view desktopFileID) {
    constexpr std::string_view suffix = ".desktop";
    if (desktopFileID.ends_with(suffix)) desktopFileID.remove_suffix(suffix.size());
    if (desktopFileID.empty()) return nullptr;
    return firstWhere(
        [&](const Browser& browser) { return contains(browser.linuxInstall.desktopFileIDs, desktopFileID); });
}

// A relative path returns null. The folder holding the executable is compared after lexical
// normalisation only, so symlinks are not resolved and a link elsewhere to a known executable does
// not match.
const Browser* Browser::withExecutable(const std::filesystem::path& executable) {
    if (!executable.is_absolute()) return nullptr;
    // Compare folders component by component, so "/usr/lib/chromium" never
    // matches "/usr/lib/chromium-browser" and "//opt/x/" equals "/opt/x".
    const auto folder = executable.lexically_normal().parent_path();
    return firstWhere([&](const Browser& browser) {
        const auto& folders = browser.linuxInstall.executableDirectories;
        return std::any_of(folders.begin(), folders.end(), [&](const std::string& known) {
            return std::filesystem::path(known).lexically_normal() == folder;
        });
    });
}

// Walks the absolute path from the root and stops at the first component ending in ".app" or
// ".app.bundle", so a bundle nested inside another gives the outer one:
// "/A/X.app/Contents/Y.app/Z" gives "/A/X.app". Empty components from repeated or trailing slashes
// are skipped; a relative path or one with no such component gives nothing.
std::optional<std::filesystem::path> Browser::outermostApp(std::string_view executablePath) {
    if (!executablePath.starts_with('/')) return std::nullopt;
    std::filesystem::path current = "/";
    std::size_t start = 1;
    while (start <= executablePath.size()) {
        std::size_t end = executablePath.find('/', start);
        if (end == std::string_view::npos) end = executablePath.size();
        std::string_view component = executablePath.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        current /= component;
        if (component.ends_with(".app") || component.ends_with(".app.bundle")) return current;
    }
    return std::nullopt;
}

// No range check: the value indexes the table directly.
const char* Browser::rawValue(Family family) {
    return familyNames[static_cast<std::size_t>(family)];
}

// Exact, case-sensitive match; the index of the matching name converts back to the enumerator.
std::optional<Browser::Family> Browser::familyFromRawValue(std::string_view text) {
    for (std::size_t index = 0; index < familyNames.size(); ++index) {
        if (text == familyNames[index]) return static_cast<Family>(index);
    }
    return std::nullopt;
}

// Keeps the first occurrence of each path and the original order; the linear search per folder
// makes this quadratic, which suits the catalogue's few dozen folders.
std::vector<std::filesystem::path> distinctFolders(std::vector<std::filesystem::path> folders) {
    std::vector<std::filesystem::path> distinct;
    for (std::filesystem::path& folder : folders) {
        if (std::find(distinct.begin(), distinct.end(), folder) == distinct.end()) distinct.push_back(std::move(folder));
    }
    return distinct;
}

}  // namespace quendral

// Combines every field, in a fixed order, into one seed, each step mixing the field's string hash
// with shifted copies of the seed so that order changes the result.
std::size_t std::hash<quendral::Browser>::operator()(const quendral::Browser& browser) const noexcept {
    std::size_t seed = 0;
    auto mix = [&seed](std::string_view text) {
        seed ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    // A fixed marker after each list keeps list boundaries in the hash, so {"a", "b"} then {}
    // hashes apart from {"a"} then {"b"}.
    auto mixAll = [&](const std::vector<std::string>& list) {
        for (const auto& text : list) mix(text);
        mix("\x1f");
    };
    mix(browser.id);
    mix(browser.name);
    mix(browser.bundleIdentifier);
    mixAll(browser.dataPaths);
    mix(quendral::Browser::rawValue(browser.family));
    mixAll(browser.linuxInstall.dataPaths);
    mixAll(browser.linuxInstall.desktopFileIDs);
    mixAll(browser.linuxInstall.executableDirectories);
    return seed;
}
