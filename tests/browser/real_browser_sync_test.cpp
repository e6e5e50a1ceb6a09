// The application's model, with the real hub, socket and host, syncing a
// real Safari bookmarks file into headless Chromium through the test
// extension: the first sync waits and is confirmed, later changes of the
// reference follow, and a bookmark added in the browser is kept or removed
// as the perfect-sync setting says. Chromium's own Bookmarks file is the proof.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include "app/application/app_model.h"
#include "app/bridge/socket_hub_server.h"
#include "core/bridge/app_to_extension.h"
#include "core/model/bridge.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/running/sync_consent.h"
#include "core/running/sync_history_store.h"
#include "core/support/atomic_file.h"
#include "core/support/uuid.h"
#include "platform/main_thread_executor.h"
#include "platform/system_clock.h"
#include "platform/worker_pool_executor.h"
#include "tests/support/application/app_model_testbed.h"
#include "tests/support/browser/chromium_process.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChromiumProcess;
using testing::processEventsUntil;
using testing::ScopedEnvironment;
using Kind = SyncHistoryEntry::Kind;

// A bookmark made in the browser by hand: the test extension's own request,
// answered as an apply that created one node.
struct CreateByHand {
    // The node id chosen here, sent with a testCreate request through the hub like any other
    // request.
    std::string id;
    std::string parentId;
    std::string title;
    std::string url;
    json::Ordered toJson() const {
        return {{"type", "testCreate"}, {"id", id}, {"parentId", parentId}, {"title", title}, {"url", url}};
    }
};

// One node as the comparisons see it: a title, and a URL or the children.
struct Shape {
    std::string title;
    // Set for a leaf. A folder has no URL and keeps its children instead.
    std::optional<std::string> url;
    std::vector<Shape> children;
    // The defaulted comparison recurses into children, so both order and nesting must match.
    friend bool operator==(const Shape&, const Shape&) = default;
};

// Lets gtest print shapes in failure messages: leaves with their URL in angle brackets, folders
// with their children in square brackets.
std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    out << shape.title;
    if (shape.url) return out << " <" << *shape.url << ">";
    out << " [";
    for (const Shape& child : shape.children) out << child << "; ";
    return out << "]";
}

// Small trees: recursion is fine here.
Shape shapeOf(const BookmarkNode& node) {
    // Copies title and URL and recurses into children.
    Shape shape{node.title, node.url, {}};
    for (const BookmarkNode& child : node.children) shape.children.push_back(shapeOf(child));
    return shape;
}

// Reads a node of Chromium's Bookmarks JSON. Missing keys give empty values, and only nodes of
// type "url" keep a URL.
Shape shapeOfFileNode(const nlohmann::json& node) {
    Shape shape{node.value("name", ""), std::nullopt, {}};
    if (node.value("type", "") == "url") {
        shape.url = node.value("url", "");
    } else {
        for (const nlohmann::json& child : node.value("children", nlohmann::json::array())) {
            shape.children.push_back(shapeOfFileNode(child));
        }
    }
    return shape;
}

// The bar and Other bookmarks as the reference gives them to a target.
std::pair<std::vector<Shape>, std::vector<Shape>> expectedOf(const SafariBookmarks& safari) {
    // The bar is the favourites bar's children.
    std::vector<Shape> bar = shapeOf(safari.favoritesBar).children;
    std::vector<Shape> other;
    if (safari.bookmarksMenu) other = shapeOf(*safari.bookmarksMenu).children;
    // Other starts with the bookmarks menu's children and then takes the root items in order,
    // which is the order the equality check compares.
    for (const BookmarkNode& item : safari.rootItems) other.push_back(shapeOf(item));
    return {bar, other};
}

// Adds a bookmark at the end of Safari's favourites bar, as Safari would save it.
void addToFavorites(const fs::path& file, const std::string& title, const std::string& url) {
    std::string bytes = files::readFile(file);
    plist_t root = nullptr;
    // Parses the binary property list. A failed parse leaves root null and stops at the assertion
    // below.
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    plist_t children = plist_dict_get_item(root, "Children");
    plist_t bar = nullptr;
    // Searches only the top-level children for the one titled BookmarksBar.
    for (uint32_t i = 0; children != nullptr && i < plist_array_get_size(children); ++i) {
        plist_t item = plist_array_get_item(children, i);
        plist_t itemTitle = plist_dict_get_item(item, "Title");
        char* text = nullptr;
        if (itemTitle != nullptr) plist_get_string_val(itemTitle, &text);
        if (text != nullptr && std::string(text) == "BookmarksBar") bar = item;
        // The string from plist_get_string_val is allocated and must be freed, and free on null
        // does nothing.
        std::free(text);
    }
    ASSERT_NE(bar, nullptr);
    plist_t leaf = plist_new_dict();
    // A leaf in the same form as the fixture's leaves: type, a fresh UUID, URL, and a title inside
    // URIDictionary.
    plist_dict_set_item(leaf, "WebBookmarkType", plist_new_string("WebBookmarkTypeLeaf"));
    plist_dict_set_item(leaf, "WebBookmarkUUID", plist_new_string(makeUUID().c_str()));
    plist_dict_set_item(leaf, "URLString", plist_new_string(url.c_str()));
    plist_t uri = plist_new_dict();
    plist_dict_set_item(uri, "title", plist_new_string(title.c_str()));
    plist_dict_set_item(leaf, "URIDictionary", uri);
    plist_t barChildren = plist_dict_get_item(bar, "Children");
    // A bar without a Children array gets one before the leaf is appended.
    if (barChildren == nullptr) {
        barChildren = plist_new_array();
        plist_dict_set_item(bar, "Children", barChildren);
    }
    plist_array_append_item(barChildren, leaf);
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    // Written atomically, so anything watching the file never reads it half-written.
    files::writeAtomically(file, std::string_view(out, length), 0644);
    std::free(out);
    plist_free(root);
}

// Joins a log's messages for failure output.
std::string logText(const testing::RecordingLog& log) {
    std::string text;
    for (const testing::RecordingLog::Line& line : log.lines) text += line.message + "\n";
    return text;
}

class RealBrowserSyncTest : public ::testing::Test {
protected:
    // Works because folder_ is declared before the environment members, and those before paths_,
    // so the variables are already set when UserPaths reads them, and defaults_ comes after
    // paths_.
    RealBrowserSyncTest()
        : home_("HOME", (folder_ / "home").string()),
          config_("XDG_CONFIG_HOME", (folder_ / "home/.config").string()),
          data_("XDG_DATA_HOME", (folder_ / "home/.local/share").string()),
          cache_("XDG_CACHE_HOME", (folder_ / "home/.cache").string()),
          paths_(UserPaths::fromEnvironment()),
          defaults_(UserDefaults::standardFile(paths_)) {}

    // Closes Chromium first so no new requests come in, then requires a clean model shutdown while
    // the executors are still alive.
    ~RealBrowserSyncTest() override {
        chromium_.reset();
        // Ends as the application does: whatever is under way finishes before the executors go.
        if (model_) {
            EXPECT_TRUE(model_->shutdown());
        }
        model_.reset();
    }

    fs::path chromiumData() const { return *Browser::withID("chromium")->dataDirectory(Browser::DataRoot::of(paths_)); }
    fs::path safariFile() const { return SafariBookmarksReader::defaultURL(paths_); }

    // Wires the model to the real socket hub and worker pool, with recording logs, fakes for the
    // system hooks, and the built host program.
    void startModel() {
        model_ = std::make_unique<AppModel>(AppModel::Services{
            .main = main_,
            .background = pool_,
            .pool = pool_,
            .clock = clock_,
            .defaults = defaults_,
            .statusLog = statusLog_,
            .chromeLog = chromeLog_,
            .syncLog = syncLog_,
            .paths = paths_,
            .makeHubServer = [this] { return std::unique_ptr<HubServer>(std::make_unique<SocketHubServer>(main_)); },
            .makeUpdater = {},
            .makeNotifier = [] { return std::unique_ptr<Notifier>(std::make_unique<testing::RecordingNotifier>()); },
            .loginItem = loginItem_,
            .wake = wake_,
            .launches = launches_,
            .windows = windows_,
            .showFolder = [](const fs::path&) {},
            .hostProgram = fs::path(QUENDRAL_HOST_PROGRAM),
            .readSafari = {},
            .installManifest = {},
            .terminate = [] {},
            .computerName = [] { return std::string("Test computer"); },
            .drainWorkers = WorkerPoolExecutor::drain,
        });
    }

    SyncCoordinator& sync() { return model_->sync(); }

    // Keeps history order, filtered to one profile.
    std::vector<SyncHistoryEntry> historyOf(const std::string& profile) {
        std::vector<SyncHistoryEntry> entries;
        for (const SyncHistoryEntry& entry : sync().history()) {
            if (entry.profile == profile) entries.push_back(entry);
        }
        return entries;
    }

    // Waits for the target's next history line after `count` of them.
    bool nextEntry(const std::string& profile, std::size_t count) {
        // Also waits for the coordinator to go idle, so the new entry is the final one for that
        // run.
        return processEventsUntil([&] { return historyOf(profile).size() > count && !sync().isBusy(); },
                                  testing::browserLimit);
    }

    // The bar and Other bookmarks in Chromium's own file, once it wrote them.
    std::optional<std::pair<std::vector<Shape>, std::vector<Shape>>> chromiumFile() const {
        // A missing, half-written or malformed file gives nullopt, so callers keep polling.
        try {
            nlohmann::json file = nlohmann::json::parse(files::readFile(chromiumData() / "Default" / "Bookmarks"));
            return std::pair{shapeOfFileNode(file["roots"]["bookmark_bar"]).children,
                             shapeOfFileNode(file["roots"]["other"]).children};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    bool chromiumFileHolds(const std::pair<std::vector<Shape>, std::vector<Shape>>& expected) {
        // Chromium writes its file a few seconds after a change.
        return processEventsUntil([&] { return chromiumFile() == expected; }, testing::browserLimit);
    }

    // The profile's tree as the extension reads it now.
    std::optional<ChromeBookmarks> treeOf(const std::string& profile) {
        // Asks the profile's connection for its tree with a fresh request id. The profile must be
        // connected, since its lookup is dereferenced.
        std::optional<RequestResult> result;
        model_->hub().request(AppToExtension::GetTree{makeUUID()}, model_->hub().profile(profile)->connection,
                              testing::browserLimit,
                              [&](RequestResult outcome) { result.emplace(std::move(outcome)); });
        // The request's own time-out ends it first.
        processEventsUntil([&] { return result.has_value(); }, testing::browserLimit + 30s);
        // No result, no reply or no tree all give nullopt.
        if (!result || !result->reply() || !result->reply()->tree) return std::nullopt;
        return result->reply()->tree;
    }

    // Declared first, so the Qt application exists before the executors and the model, and
    // outlives them.
    testing::QtApplicationReady qt_;
    testing::TemporaryFolder folder_;
    ScopedEnvironment home_;
    ScopedEnvironment config_;
    ScopedEnvironment data_;
    ScopedEnvironment cache_;
    UserPaths paths_;
    MainThreadExecutor main_;
    WorkerPoolExecutor pool_;
    SystemClock clock_;
    UserDefaults defaults_;
    testing::RecordingLog statusLog_;
    testing::RecordingLog chromeLog_;
    testing::RecordingLog syncLog_;
    testing::FakeLoginItem loginItem_;
    testing::FakeWakeObserver wake_;
    testing::FakeLaunchObserver launches_;
    testing::RecordingWindows windows_;
    // Reset by hand in the destructor, ahead of the executors and logs it uses.
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<ChromiumProcess> chromium_;
};

TEST_F(RealBrowserSyncTest, ChromiumFollowsASafariReference) {
    if (!ChromiumProcess::installed()) GTEST_SKIP() << "Chromium is not installed (script/install-dependencies)";
    files::createDirectories(safariFile().parent_path());
    // Placed where the reader looks for Safari's bookmarks.
    fs::copy_file(fs::path(QUENDRAL_FIXTURES) / "real/safari-Bookmarks.plist", safariFile());
    fs::copy(QUENDRAL_TEST_EXTENSION, folder_ / "extension");
    files::createDirectories(chromiumData());
    // Setup is marked done, with Safari as the reference and no targets yet, so startup has
    // nothing to sync.
    defaults_.setBoolean(AppModel::setupDoneKey, true);
    defaults_.setString(SyncCoordinator::referenceKey, "safari");
    defaults_.setStringList(SyncCoordinator::targetsKey, {});

    startModel();
    // The model installs the host manifest when it starts.
    ASSERT_EQ(model_->hostInstall(), AppModel::HostInstallStatus::installed());
    ASSERT_TRUE(model_->lastSafari());
    chromium_ = std::make_unique<ChromiumProcess>(chromiumData(), folder_ / "extension", folder_ / "chromium.log");
    // Waits for the test extension to connect as a profile, and prints Chromium's log if it does
    // not.
    ASSERT_TRUE(processEventsUntil([&] { return !model_->hub().profiles().empty(); }, testing::browserLimit))
        << files::readFile(folder_ / "chromium.log");
    const ChromeHub::Profile connected = model_->hub().profiles().front();
    EXPECT_EQ(connected.browser, Browser::withID("chromium"));
    const std::string target = connected.id;

    // The user chooses Chromium as the target: its first sync waits.
    sync().setTargets({target});
    // On failure, prints the sync log, reference status, target status, busy flag and Chromium
    // log.
    ASSERT_TRUE(nextEntry(target, 0)) << logText(syncLog_) << "\nreference: " << sync().referenceStatus().description()
                                      << "\nstatus index: " << sync().state(target).status.value.index()
                                      << "\nbusy: " << sync().isBusy() << "\nchrome:\n" << logText(chromeLog_);
    std::vector<SyncHistoryEntry> history = historyOf(target);
    // A first sync to a target waits for confirmation with the detail "firstSync".
    ASSERT_EQ(history.back().kind, Kind::needsConfirmation);
    EXPECT_EQ(history.back().detail, "firstSync");
    const SyncCoordinator::Status status = sync().state(target).status;
    const auto* waiting = status.as<SyncCoordinator::Status::NeedsConfirmation>();
    ASSERT_NE(waiting, nullptr);
    std::optional<ChromeBookmarks> before = treeOf(target);
    ASSERT_TRUE(before);
    ASSERT_NE(before->root(ChromeFolderType::bookmarksBar), nullptr);
    // While it waits, the bar is still empty.
    EXPECT_TRUE(before->root(ChromeFolderType::bookmarksBar)->folder.children.empty()) << "nothing applied";

    // Confirmed as the confirmation view confirms it.
    sync().pendingConsents[target] = SyncConsent::confirming(waiting->request, false);
    sync().requestSync("confirmed by the user");
    // Counts from the history length before the confirmation, so only a new entry ends the wait.
    ASSERT_TRUE(nextEntry(target, history.size()));
    EXPECT_EQ(historyOf(target).back().kind, Kind::applied);
    EXPECT_TRUE(chromiumFileHolds(expectedOf(*model_->lastSafari())));

    // A bookmark added to the reference follows by itself.
    std::size_t entries = historyOf(target).size();
    // Only the Safari file changes, and the log below shows that this change alone requested the
    // sync.
    addToFavorites(safariFile(), "Added in Safari", "https://added.example/safari");
    ASSERT_TRUE(nextEntry(target, entries));
    EXPECT_EQ(historyOf(target).back().kind, Kind::applied);
    ASSERT_TRUE(historyOf(target).back().summary);
    // Exactly one bookmark added.
    EXPECT_EQ(historyOf(target).back().summary->added, 1);
    EXPECT_NE(logText(syncLog_).find("Sync requested: Safari bookmarks changed\n"), std::string::npos);
    ASSERT_TRUE(model_->lastSafari());
    EXPECT_TRUE(chromiumFileHolds(expectedOf(*model_->lastSafari())));

    // A bookmark added in Chromium by hand stays while perfect sync is off...
    std::optional<RequestResult> created;
    // The Other root's id, read from the tree taken earlier.
    const std::string other = before->root(ChromeFolderType::other)->folder.id;
    model_->hub().request(CreateByHand{makeUUID(), other, "Only in Chromium", "https://only.example/chromium"},
                          connected.connection, testing::browserLimit,
                          [&](RequestResult result) { created.emplace(std::move(result)); });
    ASSERT_TRUE(processEventsUntil([&] { return created.has_value(); }, testing::browserLimit + 30s));
    // A reply means the extension made the bookmark.
    ASSERT_TRUE(created->reply()) << "the test extension made the bookmark";
    entries = historyOf(target).size();
    sync().requestSync("manual");
    ASSERT_TRUE(nextEntry(target, entries));
    auto [bar, otherShapes] = expectedOf(*model_->lastSafari());
    std::vector<Shape> otherWithCopy = otherShapes;
    // With perfect sync off, the hand-made bookmark is expected at the end of Other.
    otherWithCopy.push_back({"Only in Chromium", "https://only.example/chromium", {}});
    EXPECT_TRUE(chromiumFileHolds({bar, otherWithCopy})) << "kept";

    // ...and goes once it is on.
    entries = historyOf(target).size();
    // Turning perfect sync on starts a sync by itself, without a requestSync call.
    sync().setPerfectSync(true);
    ASSERT_TRUE(nextEntry(target, entries));
    EXPECT_TRUE(chromiumFileHolds(expectedOf(*model_->lastSafari()))) << "removed";
    ASSERT_TRUE(historyOf(target).back().summary);
    // Exactly one bookmark removed: the hand-made one.
    EXPECT_EQ(historyOf(target).back().summary->removed, 1);

    // The story, in order, as history.json keeps it.
    std::vector<SyncHistoryEntry> stored = SyncHistoryStore(SyncHistoryStore::defaultURL(paths_), 500).load();
    std::vector<Kind> kinds;
    for (const SyncHistoryEntry& entry : stored) {
        EXPECT_EQ(entry.profile, target);
        kinds.push_back(entry.kind);
    }
    // Worked through: waiting at first, applied once confirmed, applied for the Safari change, up
    // to date for the manual sync that kept the extra bookmark, and applied when perfect sync
    // removed it.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::needsConfirmation, Kind::applied, Kind::applied, Kind::upToDate,
                                        Kind::applied}));
    // The stored file holds the same entries, in the same order, as the in-memory history for the
    // target.
    EXPECT_EQ(stored, historyOf(target));
    // Chromium must close cleanly before the fixture's destructor runs.
    EXPECT_TRUE(chromium_->close());
}

}  // namespace
}  // namespace quendral
