// The real application as a process, in a home of its own, headless (or, for
// what a window manager makes of its windows, under Xvfb and openbox): two
// extension stand-ins reach it through the real host, as a browser's would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "app/ui/settings_tab.h"
#include "core/bridge/native_host_manifest.h"
#include "core/model/bridge.h"
#include "core/model/browser.h"
#include "core/model/chrome_operation.h"
#include "core/running/sync_history_store.h"
#include "core/support/atomic_file.h"
#include "core/support/json_reader.h"
#include "platform/instance_lock.h"
#include "platform/user_defaults.h"
#include "tests/support/browser_profile_files.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/extension_stand_in.h"
#include "tests/support/window_probe/window_probe.h"
#include "tests/support/x11/x_session.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ExtensionStandIn;
using testing::FakeExtension;
using testing::HostProcess;

// How long an end that must come (a process's exit, a port's close) may
// take before a test calls it a hang: far more than it ever needs, as a
// loaded two-core machine under the sanitizers can be slow to end one.
constexpr std::chrono::seconds endLimit = 100s;

// Looks again every few milliseconds until `done` holds; the limit only
// guards against a hang. It is generous: on a loaded machine naming a
// profile can wait for the hub's retries, 25 s and 85 s after connecting.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 100s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// True when `holding` holds at every look for `span`: for what must not
// happen, which a look too early would miss. It fails at the first look that
// sees it not hold.
bool holdsThroughout(const std::function<bool()>& holding, std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    do {
        if (!holding()) return false;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return true;
}

bool acceptsConnections(const fs::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket.string();
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// What /proc says of a process: its name, its parent, whether it ended (a
// zombie only waits to be reaped) and when it started, which tells it from a
// later process given the same id.
struct ProcessStatus {
    std::string name;
    pid_t parent = 0;
    bool ended = false;
    unsigned long long startTime = 0;
};

std::optional<ProcessStatus> processStatus(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // "pid (name) state parent ...": the name may hold spaces and parentheses.
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcessStatus status;
    status.name = text.substr(open + 1, close - open - 1);
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    fields >> state >> status.parent;
    std::string skipped;
    for (int field = 5; field < 22; ++field) fields >> skipped;
    fields >> status.startTime;
    if (!fields) return std::nullopt;
    status.ended = state == 'Z' || state == 'X';
    return status;
}

// The running children of `parent`, by process id.
std::map<pid_t, ProcessStatus> childrenOf(pid_t parent) {
    std::map<pid_t, ProcessStatus> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        std::optional<ProcessStatus> status = processStatus(pid);
        if (status && status->parent == parent && !status->ended) found.emplace(pid, *status);
    }
    return found;
}

// The process seen as `seen` runs still (and not another given its id since).
bool runsStill(pid_t pid, const ProcessStatus& seen) {
    std::optional<ProcessStatus> now = processStatus(pid);
    return now && !now->ended && now->startTime == seen.startTime;
}

// The application's icon as its installed drawing shows at `size` pixels.
QImage installedIcon(int size) {
    QSvgRenderer drawing(QStringLiteral(QUENDRAL_APPLICATION_ICON));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter);
    painter.end();
    return image;
}

// Every picture of the window's icon, as the X server holds it, is the
// application's own at its size: not none, nor Qt's generic window icon.
::testing::AssertionResult carriesTheApplicationsIcon(const testing::XWindows& screen,
                                                      testing::XWindows::Window window) {
    const std::vector<testing::XWindows::Icon> icons = screen.icons(window);
    if (icons.empty()) return ::testing::AssertionFailure() << "no icon: " << screen.describe(window);
    for (const testing::XWindows::Icon& icon : icons) {
        const int size = static_cast<int>(icon.width);
        if (icon.width != icon.height || size < 1 || size > 1024) {
            return ::testing::AssertionFailure() << "a picture of " << icon.width << "x" << icon.height;
        }
        const QImage expected = installedIcon(size);
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Premultiplied, so that a nearly clear pixel's rounding counts little.
                const QRgb held = qPremultiply(icon.pixels[static_cast<std::size_t>(y * size + x)]);
                const QRgb drawn = expected.pixel(x, y);
                const bool close = std::abs(qAlpha(held) - qAlpha(drawn)) <= 2 &&
                                   std::abs(qRed(held) - qRed(drawn)) <= 2 &&
                                   std::abs(qGreen(held) - qGreen(drawn)) <= 2 &&
                                   std::abs(qBlue(held) - qBlue(drawn)) <= 2;
                if (!close) ++differing;
            }
        }
        if (differing > 0) {
            return ::testing::AssertionFailure() << differing << " of the " << size * size << " pixels of its " << size
                                                 << "x" << size << " picture are not the application's icon's";
        }
    }
    return ::testing::AssertionSuccess() << icons.size() << " pictures, all the application's icon";
}

BookmarkNode dated(BookmarkNode node, double dateAdded) {
    node.dateAdded = dateAdded;
    return node;
}

// A profile's tree as the browser holds it; `first` sets the ids apart.
ChromeBookmarks profileTree(int first, const std::string& title) {
    auto id = [first](int offset) { return std::to_string(first + offset); };
    return {{{BookmarkNode::folder(id(0), "Bookmarks bar",
                                   {dated(BookmarkNode::bookmark(id(3), title, "https://" + title + ".example/"),
                                          1.7e12 + first)}),
              "bookmarks-bar", false},
             {BookmarkNode::folder(id(1), "Other bookmarks", {}), "other", false},
             {BookmarkNode::folder(id(2), "Mobile bookmarks", {}), "mobile", false}}};
}

class QuendralProcessTest : public ::testing::Test {
protected:
    QuendralProcessTest() {
        environment = testing::ownHomeEnvironment(home());
        paths = UserPaths::underHome(home());
        paths.runtime = home() / "run";
        fs::create_directories(paths.runtime);
        chromium = *Browser::withID("chromium")->dataDirectory(Browser::DataRoot::of(paths));
    }

    ~QuendralProcessTest() override {
        standIns.clear();
        if (app) {
            app->sendSignal(SIGTERM);
            if (!app->waitForExit(10s)) app->kill();
        }
    }

    fs::path home() const { return folder.path(); }
    fs::path support() const { return Bridge::supportDirectory(paths); }
    fs::path marker() const { return Bridge::quitMarkerURL(paths); }

    HostProcess::Options program(const fs::path& path, const std::string& log) const {
        HostProcess::Options options;
        options.host = path;
        options.arguments = {};
        options.environment = environment;
        options.outputFile = home() / log;
        return options;
    }

    HostProcess::Options hostProgram() const {
        HostProcess::Options options;
        options.host = fs::path(QUENDRAL_APPLICATION).parent_path() / Bridge::hostExecutableName;
        options.environment = environment;
        return options;
    }

    // Settings as the setup window leaves them: a reference and one target.
    void seedSettings() {
        UserDefaults defaults(UserDefaults::standardFile(paths));
        defaults.setBoolean("setupDone", true);
        defaults.setString("syncReference", "profile:ref");
        defaults.setStringList("syncTargets", {"tgt"});
    }

    void startApplication() {
        app = std::make_unique<HostProcess>(program(QUENDRAL_APPLICATION, "quendral.log"));
        ASSERT_TRUE(eventually([&] { return acceptsConnections(Bridge::socketURL(paths)); })) << output();
    }

    ExtensionStandIn& connect(const std::string& profile, const ChromeBookmarks& tree,
                              ExtensionStandIn::Switches switches = {}) {
        FakeExtension::Settings settings;
        settings.profile = profile;
        standIns.push_back(std::make_unique<ExtensionStandIn>(hostProgram(), FakeExtension(settings, tree), switches));
        standIns.back()->start();
        return *standIns.back();
    }

    // Read from the file itself: QSettings in this process can keep showing
    // an earlier state of a file that another process rewrites.
    std::map<std::string, std::string> knownNames() const {
        try {
            json::Value all = json::parse(files::readFile(UserDefaults::standardFile(paths)));
            if (!all.is_object() || !all.contains("chromeProfileNames")) return {};
            const json::Value& names = all["chromeProfileNames"];
            if (!names.is_object()) return {};
            std::map<std::string, std::string> result;
            for (const auto& [profile, name] : names.items()) {
                if (name.is_string()) result.emplace(profile, name.get<std::string>());
            }
            return result;
        } catch (const std::exception&) {
            return {};
        }
    }

    static std::size_t received(ExtensionStandIn& standIn, const std::string& type) {
        return standIn.withExtension([&](FakeExtension& extension) {
            const std::vector<std::string>& all = extension.received();
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), type));
        });
    }

    // The history's entries of one profile, oldest first.
    std::vector<SyncHistoryEntry> historyOf(const std::string& profile) const {
        std::vector<SyncHistoryEntry> entries;
        for (const SyncHistoryEntry& entry : SyncHistoryStore(support() / "history.json", 500).load()) {
            if (entry.profile == profile) entries.push_back(entry);
        }
        return entries;
    }

    std::string output() const {
        try {
            return files::readFile(home() / "quendral.log");
        } catch (const files::FileError&) {
            return {};
        }
    }

    // A second start carrying `argument` (nobody asked for it) leaves the
    // running instance alone; one by the user makes it show its menu.
    void expectOnlyAStartByTheUserShowsTheMenu(const testing::WindowProbe& probe, std::string_view argument) {
        HostProcess::Options unasked = program(QUENDRAL_APPLICATION, "unasked.log");
        unasked.arguments = {std::string(argument)};
        HostProcess startedUnasked(unasked);
        EXPECT_EQ(startedUnasked.waitForExit(endLimit), 0);
        std::this_thread::sleep_for(1s);  // time enough for a request it would have sent
        EXPECT_TRUE(probe.shownWindows().empty()) << argument << " brings no menu forward";

        HostProcess byUser(program(QUENDRAL_APPLICATION, "by-user.log"));
        EXPECT_EQ(byUser.waitForExit(endLimit), 0);
        EXPECT_TRUE(eventually([&] { return probe.shows("quendral::MenuPanel"); })) << output();
    }

    testing::TemporaryFolder folder;
    std::map<std::string, std::string> environment;
    UserPaths paths;
    fs::path chromium;
    std::unique_ptr<HostProcess> app;
    std::vector<std::unique_ptr<ExtensionStandIn>> standIns;
};

TEST_F(QuendralProcessTest, ConnectsTheExtensionsSyncsOnChangesAndEndsCleanlyOnATerminationSignal) {
    seedSettings();
    ChromeBookmarks referenceTree = profileTree(1, "reference");
    ChromeBookmarks targetTree = profileTree(100, "target");
    testing::writeProfileFiles(chromium, "Default", "Home", referenceTree);
    testing::writeProfileFiles(chromium, "Profile 1", "Work", targetTree);
    files::createDirectories(support());
    files::writeAtomically(marker(), "");

    startApplication();
    EXPECT_FALSE(fs::exists(marker())) << "removed at start-up";
    fs::path manifest = chromium / "NativeMessagingHosts" / "app.quendral.host.json";
    ASSERT_TRUE(eventually([&] { return fs::exists(manifest); })) << output();
    EXPECT_EQ(NativeHostManifest::fromJson(json::parse(files::readFile(manifest))).path,
              hostProgram().host.string());

    ExtensionStandIn& reference = connect("ref", referenceTree);
    ExtensionStandIn& target = connect("tgt", targetTree);
    ASSERT_TRUE(eventually([&] { return knownNames().size() == 2; })) << output();
    EXPECT_EQ(knownNames(), (std::map<std::string, std::string>{{"ref", "Home"}, {"tgt", "Work"}}));

    // The target's first sync waits for the user: its line is written, nothing applied.
    ASSERT_TRUE(eventually([&] { return !historyOf("tgt").empty(); })) << output();
    std::vector<SyncHistoryEntry> history = historyOf("tgt");
    EXPECT_EQ(history.front().kind, SyncHistoryEntry::Kind::needsConfirmation);
    EXPECT_EQ(history.front().detail, "firstSync");
    EXPECT_EQ(received(target, "apply"), 0u);
    EXPECT_GE(received(target, "getTree"), 2u) << "named, and read to plan";
    EXPECT_GE(received(reference, "getTree"), 2u) << "named, and read as the reference";

    // The user adds a bookmark in the reference and its extension says
    // "changed": the application reads the reference again, and the target's
    // waiting first sync now offers that bookmark too.
    ASSERT_TRUE(history.back().summary);
    const int offered = history.back().summary->added;
    reference.withExtension([](FakeExtension& extension) {
        std::string bar = extension.browser().tree().root(ChromeFolderType::bookmarksBar)->folder.id;
        extension.browser().apply({ChromeOperation::create("n", ChromeNodeRef::existing(bar), 1, "Added",
                                                           "https://added.example/")});
        return 0;
    });
    reference.send({FakeExtension::changed()});
    ASSERT_TRUE(eventually([&] {
        std::vector<SyncHistoryEntry> now = historyOf("tgt");
        return now.back().summary && now.back().summary->added == offered + 1;
    })) << output();
    EXPECT_EQ(historyOf("tgt").back().kind, SyncHistoryEntry::Kind::needsConfirmation);
    EXPECT_EQ(received(target, "apply"), 0u);

    // A second instance leaves the first alone.
    HostProcess second(program(QUENDRAL_APPLICATION, "second.log"));
    EXPECT_EQ(second.waitForExit(endLimit), 0);
    EXPECT_TRUE(acceptsConnections(Bridge::socketURL(paths)));

    app->sendSignal(SIGTERM);
    EXPECT_EQ(app->waitForExit(endLimit), 0) << output();
    EXPECT_FALSE(fs::exists(marker())) << "a signal is not the user's quit";
    for (ExtensionStandIn* standIn : {&reference, &target}) {
        EXPECT_TRUE(standIn->waitForPortEnd(endLimit));
        EXPECT_EQ(standIn->host().waitForExit(endLimit), 0);
    }
    app.reset();
}

TEST_F(QuendralProcessTest, ASyncWaitingForAnExtensionDoesNotHoldUpTheEnd) {
    seedSettings();
    ChromeBookmarks referenceTree = profileTree(1, "reference");
    startApplication();
    ExtensionStandIn& reference = connect("ref", referenceTree);
    ExtensionStandIn& target = connect("tgt", profileTree(100, "target"), {.neverReply = true});
    // The target answers nothing, so it is never named: its one read is the
    // sync's, which a worker thread waits on.
    ASSERT_TRUE(eventually([&] { return received(target, "getTree") == 1; })) << output();

    app->sendSignal(SIGTERM);
    EXPECT_EQ(app->waitForExit(endLimit), 0) << output();
    EXPECT_TRUE(historyOf("tgt").empty()) << "a sync cut short by the end records nothing";
    EXPECT_TRUE(reference.waitForPortEnd(endLimit));
    EXPECT_TRUE(target.waitForPortEnd(endLimit));
    app.reset();
}

TEST_F(QuendralProcessTest, AHostLaunchesTheApplicationUnlessTheUserQuitIt) {
    seedSettings();
    files::createDirectories(support());
    files::writeAtomically(marker(), "");
    {
        HostProcess host(hostProgram());
        EXPECT_EQ(host.waitForExit(endLimit), 1);
        EXPECT_EQ(host.errorOutput(), "quendral-host: Quendral.app is not reachable\n");
    }
    std::optional<InstanceLock> lock = InstanceLock::acquire(support());
    EXPECT_TRUE(lock.has_value()) << "no application was started";
    lock.reset();

    fs::remove(marker());
    ExtensionStandIn& standIn = connect("ref", profileTree(1, "reference"));
    ASSERT_TRUE(eventually([&] { return received(standIn, "ping") >= 1; })) << "the launched application answers";
    // The launched application is no child of ours: end it by the id it wrote.
    pid_t launched = static_cast<pid_t>(std::stol(files::readFile(support() / InstanceLock::fileName)));
    ASSERT_GT(launched, 0);
    ::kill(launched, SIGTERM);
    EXPECT_TRUE(standIn.waitForPortEnd(endLimit));
    EXPECT_TRUE(eventually([&] { return InstanceLock::acquire(support()).has_value(); }));
}

TEST_F(QuendralProcessTest, WithoutATrayTheMenuWindowStaysAndLaunchingAgainBringsItBack) {
    const std::string menuWindow = "quendral::MenuPanel";
    const std::string settingsWindow = "quendral::SettingsView";
    seedSettings();
    // Offscreen there is no tray: the menu opens as a window.
    testing::WindowProbe probe(home() / "probe.sock");
    HostProcess::Options options = program(QUENDRAL_APPLICATION, "quendral.log");
    for (const auto& [name, value] : probe.environment()) options.environment[name] = value;
    app = std::make_unique<HostProcess>(options);
    ASSERT_TRUE(eventually([&] { return probe.shows(menuWindow); })) << output();

    ASSERT_TRUE(probe.click("settingsButton"));
    ASSERT_TRUE(eventually([&] { return probe.shows(settingsWindow); })) << output();
    EXPECT_TRUE(probe.shows(menuWindow)) << "the settings do not hide the menu window";

    ASSERT_TRUE(probe.close(menuWindow));
    ASSERT_TRUE(probe.close(settingsWindow));
    EXPECT_TRUE(probe.shownWindows().empty());
    EXPECT_FALSE(app->waitForExit(std::chrono::milliseconds(0))) << "closing its windows does not end it";

    // Launched by a host, it leaves the running instance alone; launched
    // again by the user, it tells the running instance, which shows its menu.
    expectOnlyAStartByTheUserShowsTheMenu(probe, Bridge::launchedByHostArgument);

    app->sendSignal(SIGTERM);
    EXPECT_EQ(app->waitForExit(endLimit), 0) << output();
    app.reset();
}

// The application with the window probe loaded, its menu window shown.
class QuendralSettingsTest : public QuendralProcessTest {
protected:
    QuendralSettingsTest() : probe(home() / "probe.sock") {}

    fs::path settingsFile() const { return UserDefaults::standardFile(paths); }

    // `logToPipe`: its standard error goes to a pipe (log()) rather than to
    // a file, which a limit of the file size would cut short.
    void startWithProbe(bool heldToPermissions, bool logToPipe = false) {
        HostProcess::Options options = program(QUENDRAL_APPLICATION, "quendral.log");
        for (const auto& [name, value] : probe.environment()) options.environment[name] = value;
        options.heldToPermissions = heldToPermissions;
        if (logToPipe) options.outputFile.reset();
        app = std::make_unique<HostProcess>(options);
        ASSERT_TRUE(eventually([&] { return probe.shows("quendral::MenuPanel"); })) << log();
    }

    std::string log() { return app->errorOutput() + output(); }

    // Opens the settings at the Sync tab, as the user does.
    void openSyncSettings() {
        ASSERT_TRUE(probe.click("settingsButton"));
        ASSERT_TRUE(eventually([&] { return probe.shows("quendral::SettingsView"); })) << output();
        ASSERT_TRUE(probe.chooseTab("tabs", static_cast<int>(SettingsTab::sync)));
    }

    // The settings as the file holds them; null when it does not parse.
    json::Value settings() const {
        try {
            return json::parse(files::readFile(settingsFile()));
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // One setting as the file holds it; null when it holds none.
    json::Value setting(const std::string& key) const {
        const json::Value all = settings();
        return all.is_object() && all.contains(key) ? all[key] : json::Value();
    }

    std::size_t logged(const std::string& line) {
        const std::string all = log();
        std::size_t count = 0;
        for (std::size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + line.size())) ++count;
        return count;
    }

    testing::WindowProbe probe;
};

TEST_F(QuendralSettingsTest, AFileRepairedWhileRunningKeepsWhatItHoldsAndGainsWhatTheUserChanged) {
    // Broken, in a folder the application may not write in: it can neither
    // read the file nor set it aside, and starts from defaults.
    files::writeAtomically(settingsFile(), R"({"macID": "0a1b2c3d" "setupDone": true})", 0644);
    fs::permissions(settingsFile().parent_path(), fs::perms(0555));
    startWithProbe(/*heldToPermissions=*/true);
    const std::string startLine = "Settings: " + settingsFile().string() +
                                  " does not parse and could not be set aside (Permission denied); starting from "
                                  "defaults, changes are not saved yet";
    ASSERT_TRUE(eventually([&] { return logged(startLine) == 1; })) << log();

    // The user repairs it by hand, then picks the cautious level.
    fs::permissions(settingsFile().parent_path(), fs::perms(0755));
    files::writeAtomically(settingsFile(),
                           R"({"macID": "0a1b2c3d", "setupDone": true, "syncReference": "profile:ref",)"
                           R"( "syncTargets": ["tgt", "tgt2"]})",
                           0644);
    openSyncSettings();
    ASSERT_TRUE(probe.click("level:cautious"));
    ASSERT_TRUE(eventually([&] { return setting("safetyLevel") == "cautious"; })) << log();
    EXPECT_EQ(setting("macID"), "0a1b2c3d") << "the identity made at start was only filled in";
    EXPECT_EQ(setting("syncReference"), "profile:ref");
    EXPECT_EQ(setting("syncTargets"), json::parse(R"(["tgt", "tgt2"])"));
    EXPECT_EQ(setting("setupDone"), true);
    EXPECT_EQ(logged(startLine), 1u);
}

TEST_F(QuendralSettingsTest, AWritePastTheFileSizeLimitFailsIsLoggedOnceAndIsWrittenOnceTheLimitAllows) {
    seedSettings();
    startWithProbe(/*heldToPermissions=*/false, /*logToPipe=*/true);
    const std::string before = files::readFile(settingsFile());
    ASSERT_GT(before.size(), 64u);
    const rlimit small{.rlim_cur = 64, .rlim_max = RLIM_INFINITY};
    ASSERT_EQ(::prlimit(app->pid(), RLIMIT_FSIZE, &small, nullptr), 0);

    openSyncSettings();
    ASSERT_TRUE(probe.click("level:cautious"));
    ASSERT_TRUE(probe.click("perfectSyncToggle"));
    ASSERT_TRUE(probe.ping()) << "still running";
    EXPECT_FALSE(app->waitForExit(0ms)) << log();
    const std::string line = "Settings: " + settingsFile().string() +
                             " could not be written (File too large); changes are not saved yet";
    EXPECT_TRUE(eventually([&] { return logged(line) == 1; })) << log();
    EXPECT_EQ(files::readFile(settingsFile()), before) << "kept whole";
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFile().parent_path()), fs::directory_iterator()), 1)
        << "no temporary left";

    const rlimit unlimited{.rlim_cur = RLIM_INFINITY, .rlim_max = RLIM_INFINITY};
    ASSERT_EQ(::prlimit(app->pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
    ASSERT_TRUE(probe.click("perfectSyncToggle"));
    ASSERT_TRUE(eventually([&] { return setting("safetyLevel") == "cautious"; })) << log();
    EXPECT_EQ(setting("perfectSync"), false);
    EXPECT_EQ(setting("syncTargets"), json::parse(R"(["tgt"])"));
    EXPECT_EQ(logged(line), 1u);
}

TEST_F(QuendralProcessTest, WhatKilledWritesLeftIsRemovedAtStartAndNothingElse) {
    const fs::path backups = support() / "backups";
    const fs::path config = UserDefaults::standardFile(paths).parent_path();
    const fs::path autostart = paths.config / "autostart";
    const fs::path manifests = chromium / "NativeMessagingHosts";
    const std::vector<fs::path> leftovers = {
        support() / ".state.json.quendral-tmp-a1B2c3",
        support() / ".history.json.quendral-tmp-XXXXXX",
        backups / ".snapshots.json.quendral-tmp-000000",
        backups / ".chrome-tgt-20261216T120000.000.json.quendral-tmp-Zz9yX8",
        config / ".app.quendral.mac.json.quendral-tmp-q1w2e3",
        autostart / ".app.quendral.mac.desktop.quendral-tmp-r4t5y6",
        manifests / ".app.quendral.host.json.quendral-tmp-u7i8o9",
    };
    // Names a user or another program made, and near misses.
    const std::vector<fs::path> kept = {
        support() / ".state.json.backup",
        support() / ".state.json.quendral-tmp-a1B2c",
        support() / ".state.json.quendral-tmp-a1B2c3d",
        support() / "state.json.quendral-tmp-a1B2c3",
        support() / ".quendral-tmp-a1B2c3",
        backups / ".snapshots.json.quendral-tmp-a1-2c3",
        config / ".app.quendral.mac.json.before",
        autostart / ".other.desktop.quendral-tmp-a1b2c3",
        manifests / ".other.host.json.quendral-tmp-a1b2c3",
    };
    seedSettings();
    testing::writeProfileFiles(chromium, "Default", "Home", profileTree(1, "reference"));
    for (const fs::path& file : leftovers) files::writeAtomically(file, "{\"half");
    for (const fs::path& file : kept) files::writeAtomically(file, "kept");
    // A folder named like a temporary is nobody's temporary.
    fs::create_directories(support() / ".bridge.sock.quendral-tmp-aaaaaa");
    // A login entry that links to nothing is left alone, with a word.
    fs::create_symlink(home() / "dotfiles/quendral.desktop", autostart / "app.quendral.mac.desktop");

    startApplication();
    ASSERT_TRUE(eventually([&] { return fs::exists(manifests / "app.quendral.host.json"); })) << output();
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_EQ(files::readFile(file), "kept") << file;
    EXPECT_TRUE(fs::is_directory(support() / ".bridge.sock.quendral-tmp-aaaaaa"));
    EXPECT_NE(output().find("Login item: " + (autostart / "app.quendral.mac.desktop").string() +
                            " could not be renewed (it links to " + (home() / "dotfiles/quendral.desktop").string() +
                            ", which does not exist); it is left as it is"),
              std::string::npos)
        << output();
}

// A test run killed in the middle, as a CI time-out kills one, leaves nothing
// it started running: neither its X server and window manager nor the
// application under test.
TEST_F(QuendralProcessTest, AKilledTestRunLeavesNeitherItsXSessionNorTheApplicationRunning) {
    HostProcess::Options options = program(QUENDRAL_X_SESSION, "x-session.log");
    options.arguments = {(home() / "killed-run").string(), QUENDRAL_APPLICATION};
    HostProcess run(options);
    auto log = [&] {
        try {
            return files::readFile(home() / "x-session.log");
        } catch (const files::FileError&) {
            return std::string();
        }
    };
    ASSERT_TRUE(eventually([&] { return log().find("ready\n") != std::string::npos || run.waitForExit(0ms); }));
    ASSERT_FALSE(run.waitForExit(0ms)) << log();
    const std::map<pid_t, ProcessStatus> started = childrenOf(run.pid());
    std::set<std::string> names;
    for (const auto& [pid, status] : started) names.insert(status.name);
    EXPECT_EQ(names, (std::set<std::string>{"Quendral", "Xvfb", "openbox"}));

    run.kill();
    EXPECT_TRUE(run.waitForExit(endLimit));
    // A killed process ends within moments, even on a loaded machine.
    std::string left;
    EXPECT_TRUE(eventually(
        [&] {
            left.clear();
            for (const auto& [pid, status] : started) {
                if (runsStill(pid, status)) left += " " + status.name;
            }
            return left.empty();
        },
        30s))
        << "still running:" << left;
    // Nothing left behind by a failure either.
    for (const auto& [pid, status] : started) {
        if (runsStill(pid, status)) ::kill(pid, SIGKILL);
    }
}

// The application on a real X server under a real window manager, read from
// the server, as the user sees it: Qt's own state can say minimised while the
// window manager shows the window.
class QuendralOnADisplayTest : public QuendralProcessTest {
protected:
    // The application's options on the session's display (openbox has no
    // tray: the menu opens as a window).
    HostProcess::Options onDisplay(const testing::XSession& session, const std::string& log,
                                   std::vector<std::string> arguments) const {
        HostProcess::Options options = program(QUENDRAL_APPLICATION, log);
        options.arguments = std::move(arguments);
        for (const auto& [name, value] : session.environment()) options.environment[name] = value;
        return options;
    }

    // The one managed window of the application that `known` does not hold,
    // once there is one; 0 when none comes.
    testing::XWindows::Window newWindow(const testing::XWindows& screen,
                                        const std::vector<testing::XWindows::Window>& known = {}) const {
        testing::XWindows::Window found = 0;
        eventually([&] {
            for (testing::XWindows::Window window : screen.managedWindowsOf(app->pid())) {
                if (std::find(known.begin(), known.end(), window) == known.end()) found = window;
            }
            return found != 0;
        });
        return found;
    }
};

// Task bars and window switchers show each window with the application's
// own icon, from the moment it is mapped.
TEST_F(QuendralOnADisplayTest, EveryWindowCarriesTheApplicationsIconFromItsFirstMap) {
    seedSettings();
    testing::XSession session(home() / "x");
    testing::XWindows screen(session.display());
    testing::WindowProbe probe(home() / "probe.sock");
    HostProcess::Options options = onDisplay(session, "quendral.log", {});
    for (const auto& [name, value] : probe.environment()) options.environment[name] = value;
    app = std::make_unique<HostProcess>(options);

    const testing::XWindows::Window menu = newWindow(screen);
    ASSERT_NE(menu, 0u) << output();
    EXPECT_TRUE(carriesTheApplicationsIcon(screen, menu)) << "the menu window";

    ASSERT_TRUE(eventually([&] { return probe.click("settingsButton"); })) << output();
    const testing::XWindows::Window settings = newWindow(screen, {menu});
    ASSERT_NE(settings, 0u) << output();
    EXPECT_TRUE(carriesTheApplicationsIcon(screen, settings)) << "the settings window";

    app->sendSignal(SIGTERM);
    EXPECT_EQ(app->waitForExit(endLimit), 0) << output();
    app.reset();
}

// A restart by the host (after a crash, say) or a start at login: nobody
// asked to see anything, and nothing comes up over the user's work.
class QuendralUnderAWindowManagerTest : public QuendralOnADisplayTest,
                                        public ::testing::WithParamInterface<std::string_view> {};

TEST_P(QuendralUnderAWindowManagerTest, AStartNobodyAskedForLeavesTheMenuWindowIconicAndLaunchingByHandRaisesIt) {
    using State = testing::XWindows::State;
    const std::string_view otherUnasked =
        GetParam() == Bridge::launchedByHostArgument ? Bridge::launchedAtLoginArgument : Bridge::launchedByHostArgument;
    seedSettings();
    testing::XSession session(home() / "x");
    testing::XWindows screen(session.display());
    const testing::XWindows::Window work = screen.openWindow("The user's work");
    ASSERT_TRUE(eventually([&] {
        return screen.state(work) == State::normal && screen.activeWindow() == work && screen.topWindow() == work;
    }))
        << screen.describe(work);

    app = std::make_unique<HostProcess>(onDisplay(session, "quendral.log", {std::string(GetParam())}));
    testing::XWindows::Window menu = 0;
    ASSERT_TRUE(eventually([&] {
        std::vector<testing::XWindows::Window> windows = screen.managedWindowsOf(app->pid());
        menu = windows.size() == 1 ? windows.front() : 0;
        return menu != 0;
    })) << output();
    EXPECT_EQ(screen.title(menu), "Quendral");
    // What the task bar shows of it.
    EXPECT_TRUE(carriesTheApplicationsIcon(screen, menu));
    // Mapped iconic, in the task bar, from the first look on (hidden, so
    // wherever the window manager stacks it); the user's window keeps the
    // keyboard.
    auto iconicUnderTheWork = [&] { return screen.state(menu) == State::iconic && screen.activeWindow() == work; };
    EXPECT_TRUE(holdsThroughout(iconicUnderTheWork, 2s)) << screen.describe(menu);

    // Started again while it runs, by the other that nobody asked for: the
    // running instance is left alone.
    {
        HostProcess again(onDisplay(session, "unasked.log", {std::string(otherUnasked)}));
        EXPECT_EQ(again.waitForExit(endLimit), 0);
    }
    EXPECT_TRUE(holdsThroughout(iconicUnderTheWork, 1s)) << otherUnasked << ": " << screen.describe(menu);

    // Launched by the user: the menu window is restored, raised and takes
    // the keyboard.
    {
        HostProcess byUser(onDisplay(session, "by-user.log", {}));
        EXPECT_EQ(byUser.waitForExit(endLimit), 0);
    }
    EXPECT_TRUE(eventually([&] {
        return screen.state(menu) == State::normal && screen.activeWindow() == menu && screen.topWindow() == menu;
    }))
        << screen.describe(menu) << "\n"
        << output();

    app->sendSignal(SIGTERM);
    EXPECT_EQ(app->waitForExit(endLimit), 0) << output();
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(StartedBy, QuendralUnderAWindowManagerTest,
                         ::testing::Values(Bridge::launchedByHostArgument, Bridge::launchedAtLoginArgument),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                             return info.param == Bridge::launchedByHostArgument ? "TheHost" : "TheLoginEntry";
                         });

}  // namespace
}  // namespace quendral
