/*
 * Tests FeedUpdater, which reads an RSS update feed carrying a version and a sha256 for its
 * enclosure and compares that version with the built-in 1.1.0. It reports each result through a
 * recording presenter, whose choose stands for the user's answer. On download it keeps the
 * enclosure in the updates folder only if its size and digest match. Automatic checks are timed on
 * the fake continuous clock, and switches and times are kept in UserDefaults. A loopback server
 * answers each path with what the test put there, and waitForShown pumps Qt events until the
 * updater is done.
 */
#include "platform/feed_updater.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/http/closed_port.h"
#include "tests/support/http/local_http_server.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/platform/qt_application.h"
#include "tests/support/platform/recording_update_presenter.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Choice = UpdatePresenter::Choice;
using Shown = testing::RecordingUpdatePresenter::Shown;

// The release body served at the default download path; its size and digest are publish's
// defaults.
const std::string release = "release file contents\n";

// Gives the lowercase hex SHA-256 digest of the bytes.
std::string sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Builds a feed with one item for version, whose enclosure names url with the given length and
// digest.
std::string feed(const std::string& version, const std::string& url, std::size_t length, const std::string& digest) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:quendral=\"urn:app.quendral.mac:updates\"><channel>"
           "<title>Quendral</title><item><title>Quendral " + version + "</title><quendral:version>" + version +
           "</quendral:version><quendral:sha256>" + digest + "</quendral:sha256><enclosure url=\"" + url +
           "\" length=\"" + std::to_string(length) + "\" type=\"application/gzip\"/></item></channel></rss>";
}

// The shared loopback server, answering what the test put at each path
// (404 elsewhere). It serves on threads of its own, so the table is locked.
class FeedServer {
public:
    using Response = testing::HttpResponse;

    // The table is locked because the server answers from its own threads.
    void put(const std::string& path, Response response) {
        std::lock_guard lock(mutex_);
        responses_[path] = std::move(response);
    }
    void put(const std::string& path, const std::string& body) { put(path, Response::content(body)); }

    std::string url(const std::string& path) const { return server_.url(path); }
    int requests(const std::string& path) const {
        int count = 0;
        // Counts only requests whose target equals path exactly.
        for (const testing::HttpRequest& request : server_.requests()) count += request.target == path ? 1 : 0;
        return count;
    }
    int requests() const { return static_cast<int>(server_.requests().size()); }

    // An address on 127.0.0.1 where nothing listens.
    std::string unreachableURL(const std::string& path) const { return closed_.url(path); }

private:
    Response answer(const testing::HttpRequest& request) {
        std::lock_guard lock(mutex_);
        auto found = responses_.find(request.target);
        // Paths nobody put are answered 404.
        return found != responses_.end() ? found->second : Response::content("not here", 404);
    }

    std::mutex mutex_;
    std::map<std::string, Response> responses_;
    testing::ClosedPort closed_;
    // Declared last, so it is constructed after the mutex and table its handler uses and destroyed
    // before them.
    testing::LocalHttpServer server_{[this](const testing::HttpRequest& request) { return answer(request); }};
};

class FeedUpdaterTest : public testing::QtApplicationReady, public ::testing::Test {
protected:
    // Every test can download the release file at its usual path.
    FeedUpdaterTest() { server.put("/Quendral-1.2.0.tar.gz", release); }

    // A feed offering `version` of the release file above.
    void publish(const std::string& version, const std::string& path = "/Quendral-1.2.0.tar.gz",
                 std::size_t length = release.size(), const std::string& digest = sha256(release)) {
        server.put("/appcast.xml", feed(version, server.url(path), length, digest));
    }

    // Each call replaces the updater with a new one for version 1.1.0 on the same defaults, clock
    // and presenter, so state kept in defaults carries over. An empty URL means the fixture's
    // feed.
    FeedUpdater& updater(std::string feedURL = "", bool allowLoopbackHTTP = true) {
        if (feedURL.empty()) feedURL = server.url("/appcast.xml");
        updater_ = std::make_unique<FeedUpdater>(
            FeedUpdater::Options{feedURL, "1.1.0", updates, allowLoopbackHTTP}, defaults, clock, presenter);
        return *updater_;
    }

    // Waits for the updater to show something more.
    void waitForShown(std::size_t count) {
        // Waiting for the updater to be idle as well means later checks see a finished operation.
        ASSERT_TRUE(testing::processEventsUntil([&] { return presenter.shown.size() >= count; }))
            << "shown: " << presenter.shown.size();
        ASSERT_TRUE(testing::processEventsUntil([&] { return !updater_->isBusy(); }));
    }

    std::vector<fs::path> filesIn(const fs::path& folder) const {
        std::vector<fs::path> found;
        std::error_code error;
        // With the error_code form a missing folder simply gives an empty list.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            found.push_back(entry->path().filename());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    testing::TemporaryFolder home;
    fs::path updates = home / "Quendral/Updates";
    UserDefaults defaults{home / "defaults.json"};
    testing::FakeClock clock;
    testing::RecordingUpdatePresenter presenter;
    FeedServer server;
    std::unique_ptr<FeedUpdater> updater_;
};

TEST_F(FeedUpdaterTest, ANewerVersionIsOfferedAndItsCheckedFileKept) {
    publish("1.2.0");
    updater().checkForUpdates();
    waitForShown(1);
    EXPECT_EQ(presenter.shown, (std::vector<Shown>{{"offer", "1.2.0"}}));
    ASSERT_TRUE(presenter.offered);
    EXPECT_EQ(presenter.offered->title, "Quendral 1.2.0");

    presenter.choose(Choice::download);
    waitForShown(2);
    fs::path file = updates / "Quendral-1.2.0.tar.gz";
    EXPECT_EQ(presenter.shown.back(), (Shown{"downloaded", file.string()}));
    EXPECT_EQ(files::readFile(file), release);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));  // never executable
    EXPECT_EQ(filesIn(updates), std::vector<fs::path>{"Quendral-1.2.0.tar.gz"});
    // A successful check records when it happened.
    EXPECT_TRUE(defaults.integer(FeedUpdater::lastCheckKey));
}

TEST_F(FeedUpdaterTest, TheSameOrAnOlderVersionIsUpToDate) {
    // "1.1" counts as not newer than 1.1.0, like the older versions.
    for (const char* version : {"1.1.0", "1.1", "1.0.9", "0.9"}) {
        presenter.shown.clear();
        publish(version);
        updater().checkForUpdates();
        waitForShown(1);
        EXPECT_EQ(presenter.shown, (std::vector<Shown>{{"upToDate", "1.1.0"}})) << version;
    }
    // No download means no updates folder is created.
    EXPECT_FALSE(fs::exists(updates));
}

TEST_F(FeedUpdaterTest, WhatCannotBeCheckedSaysWhy) {
    struct Case {
        std::string name;
        std::function<std::string()> feedURL;
        std::string expected;
    };
    server.put("/broken.xml", "<rss version=\"2.0\"><channel><item>");
    server.put("/html", "<html><body>Please sign in</body></html>");
    server.put("/large.xml", std::string(FeedUpdater::maxFeedBytes + 10, ' '));
    // Stopped while the rest is still to come, not only once it all came.
    server.put("/huge.xml", FeedServer::Response{.status = 200,
                                                 .headers = {},
                                                 .bodyBytes = 2 * FeedUpdater::maxFeedBytes,
                                                 .stall = false,
                                                 .body = {},
                                                 .announcedBytes = 4 * FeedUpdater::maxFeedBytes});
    server.put("/error", FeedServer::Response::content("oops", 500));
    // A redirect to plain http off the loopback.
    server.put("/elsewhere", FeedServer::Response::redirect(302, "http://example.com/feed"));
    std::vector<Case> cases = {
        {"malformed", [&] { return server.url("/broken.xml"); }, "the update feed can't be read"},
        {"not a feed", [&] { return server.url("/html"); }, "the update feed can't be read"},
        {"too large", [&] { return server.url("/large.xml"); }, "the update feed can't be read"},
        {"far too large", [&] { return server.url("/huge.xml"); }, "the update feed can't be read (it is too large)"},
        {"missing", [&] { return server.url("/absent.xml"); }, "the update server answered 404"},
        {"server error", [&] { return server.url("/error"); }, "the update server answered 500"},
        {"unreachable", [&] { return server.unreachableURL("/appcast.xml"); },
         "the update server can't be reached"},
        {"redirected off the loopback", [&] { return server.url("/elsewhere"); },
         "the update feed moved to an address that isn't secure"},
    };
    for (const Case& entry : cases) {
        presenter.shown.clear();
        updater(entry.feedURL()).checkForUpdates();
        waitForShown(1);
        ASSERT_EQ(presenter.shown.size(), 1u) << entry.name;
        EXPECT_EQ(presenter.shown[0].kind, "failure") << entry.name;
        EXPECT_NE(presenter.shown[0].text.find("Quendral couldn't check for updates: " + entry.expected),
                  std::string::npos)
            << entry.name << ": " << presenter.shown[0].text;
    }
    // Failed checks do not record a last check.
    EXPECT_FALSE(defaults.integer(FeedUpdater::lastCheckKey));
}

TEST_F(FeedUpdaterTest, ADownloadThatDoesNotMatchTheFeedIsNotKept) {
    struct Case {
        std::string name;
        std::size_t length;
        std::string digest;
        std::string path;
        std::string expected;
    };
    // The tampered body has the release's length but different bytes.
    server.put("/Quendral-1.2.0-tampered.tar.gz", "release file c0ntents\n");
    // The feed's length is one more or one less than the body, or its digest belongs to other
    // bytes, or the file is missing.
    std::vector<Case> cases = {
        {"digest", release.size(), sha256("something else"), "/Quendral-1.2.0.tar.gz",
         "it doesn't match the checksum in the update feed, so nothing was kept"},
        {"tampered", release.size(), sha256(release), "/Quendral-1.2.0-tampered.tar.gz",
         "it doesn't match the checksum"},
        {"shorter than said", release.size() + 1, sha256(release), "/Quendral-1.2.0.tar.gz",
         "its size doesn't match the update feed, so nothing was kept"},
        {"longer than said", release.size() - 1, sha256(release), "/Quendral-1.2.0.tar.gz",
         "it is larger than the update feed says, so nothing was kept"},
        {"missing", release.size(), sha256(release), "/gone.tar.gz", "the server answered 404"},
    };
    for (const Case& entry : cases) {
        presenter.shown.clear();
        publish("1.2.0", entry.path, entry.length, entry.digest);
        updater().checkForUpdates();
        waitForShown(1);
        presenter.choose(Choice::download);
        waitForShown(2);
        ASSERT_EQ(presenter.shown.size(), 2u) << entry.name;
        EXPECT_EQ(presenter.shown[1].kind, "failure") << entry.name;
        EXPECT_NE(presenter.shown[1].text.find("Quendral couldn't download version 1.2.0: " + entry.expected),
                  std::string::npos)
            << entry.name << ": " << presenter.shown[1].text;
        // Whatever failed, nothing is left in the updates folder.
        EXPECT_TRUE(filesIn(updates).empty()) << entry.name;  // no partial or temporary file either
    }
}

TEST_F(FeedUpdaterTest, OnlyHttpsIsFetchedWithoutTheTestSwitch) {
    publish("1.2.0");
    // With the loopback switch off even the local server's http feed is refused.
    updater(server.url("/appcast.xml"), false).checkForUpdates();
    waitForShown(1);
    EXPECT_EQ(presenter.shown[0].kind, "failure");
    EXPECT_NE(presenter.shown[0].text.find("must begin with https://"), std::string::npos);

    // The switch opens the loopback interface only.
    presenter.shown.clear();
    updater("http://example.com/appcast.xml").checkForUpdates();
    waitForShown(1);
    EXPECT_EQ(presenter.shown[0].kind, "failure");

    // A download elsewhere than https is refused too.
    presenter.shown.clear();
    server.put("/appcast.xml", feed("1.2.0", "http://example.com/Quendral.tar.gz", release.size(), sha256(release)));
    updater().checkForUpdates();
    waitForShown(1);
    presenter.choose(Choice::download);
    waitForShown(2);
    EXPECT_EQ(presenter.shown[1].kind, "failure");
    EXPECT_NE(presenter.shown[1].text.find("isn't secure"), std::string::npos);
    // The download was refused without a request, so the server saw only the feed.
    EXPECT_EQ(server.requests(), 1);  // the feed only
}

TEST_F(FeedUpdaterTest, WithoutAFeedThePackageManagerUpdates) {
    // With an empty feed URL, start schedules nothing and a check reports noFeed.
    FeedUpdater none(FeedUpdater::Options{"", "1.1.0", updates, false}, defaults, clock, presenter);
    none.start();
    EXPECT_TRUE(clock.waiting(ClockKind::continuous).empty());
    none.checkForUpdates();
    EXPECT_EQ(presenter.shown, (std::vector<Shown>{{"noFeed", ""}}));
    EXPECT_FALSE(FeedUpdater::builtInVersion().empty());
}

TEST_F(FeedUpdaterTest, ASkippedVersionIsOfferedOnlyWhenTheUserAsks) {
    publish("1.2.0");
    updater().start();
    // The first automatic check waits firstCheckDelay on the continuous clock.
    clock.advance(FeedUpdater::firstCheckDelay);
    waitForShown(1);
    EXPECT_EQ(presenter.shown, (std::vector<Shown>{{"offer", "1.2.0"}}));
    presenter.choose(Choice::skip);
    // Skipping stores the version in the user defaults.
    EXPECT_EQ(defaults.string(FeedUpdater::skippedVersionKey), "1.2.0");

    clock.advance(24h);  // the next automatic check
    ASSERT_TRUE(testing::processEventsUntil([&] { return server.requests("/appcast.xml") == 2; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !updater_->isBusy(); }));
    // The automatic check found only the skipped version and showed nothing.
    EXPECT_EQ(presenter.shown.size(), 1u);

    // A check the user asks for offers even the skipped version.
    updater_->checkForUpdates();
    waitForShown(2);
    EXPECT_EQ(presenter.shown.back(), (Shown{"offer", "1.2.0"}));

    publish("1.3.0");  // a newer one than the skipped one is offered again
    clock.advance(24h);
    waitForShown(3);
    EXPECT_EQ(presenter.shown.back(), (Shown{"offer", "1.3.0"}));
}

TEST_F(FeedUpdaterTest, AutomaticChecksComeOnceADayOnTheContinuousClockAndTellOnlyNews) {
    publish("1.1.0");
    updater().start();
    EXPECT_EQ(clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{FeedUpdater::firstCheckDelay});
    clock.advance(FeedUpdater::firstCheckDelay);
    ASSERT_TRUE(testing::processEventsUntil([&] { return server.requests("/appcast.xml") == 1; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !updater_->isBusy(); }));
    EXPECT_TRUE(presenter.shown.empty());  // up to date: nothing to say
    // After a successful check the next one waits a full day.
    EXPECT_EQ(clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{24h});

    // Asleep for the day: the check comes on waking.
    clock.sleep(25h);
    ASSERT_TRUE(testing::processEventsUntil([&] { return server.requests("/appcast.xml") == 2; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !updater_->isBusy(); }));

    // A restart two hours later waits for the rest of the day.
    clock.advance(2h);
    updater().start();
    // The last check was made on waking and 2h have passed since, so the new updater waits the
    // remaining 22h.
    EXPECT_EQ(clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{22h});

    // Turned off: no check; on again: due as before.
    updater_->setAutomaticallyChecksForUpdates(false);
    EXPECT_TRUE(clock.waiting(ClockKind::continuous).empty());
    EXPECT_FALSE(updater_->automaticallyChecksForUpdates());
    updater_->setAutomaticallyChecksForUpdates(true);
    // The clock has not moved, so turning checks on again schedules the same 22h.
    EXPECT_EQ(clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{22h});
}

TEST_F(FeedUpdaterTest, AFailedAutomaticCheckSaysNothingAndTriesAgainInAnHour) {
    updater(server.unreachableURL("/appcast.xml")).start();
    clock.advance(FeedUpdater::firstCheckDelay);
    ASSERT_TRUE(testing::processEventsUntil([&] { return clock.waiting(ClockKind::continuous).size() == 1; }));
    // A failed automatic check shows nothing and retries in an hour instead of a day.
    EXPECT_EQ(clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{1h});
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(FeedUpdaterTest, AutomaticDownloadTakesANewVersionWithoutAsking) {
    publish("1.2.0");
    // Set before start, so the automatic check downloads at once and shows only downloaded.
    updater().setAutomaticallyDownloadsUpdates(true);
    updater_->start();
    clock.advance(FeedUpdater::firstCheckDelay);
    waitForShown(1);
    EXPECT_EQ(presenter.shown, (std::vector<Shown>{{"downloaded", (updates / "Quendral-1.2.0.tar.gz").string()}}));

    // The user's own check still asks.
    updater_->checkForUpdates();
    waitForShown(2);
    // A manual check still offers the version although it was already downloaded.
    EXPECT_EQ(presenter.shown.back(), (Shown{"offer", "1.2.0"}));
}

TEST_F(FeedUpdaterTest, TheSwitchesAreKeptInTheUserDefaults) {
    EXPECT_TRUE(updater().automaticallyChecksForUpdates());
    EXPECT_FALSE(updater_->automaticallyDownloadsUpdates());
    updater_->setAutomaticallyChecksForUpdates(false);
    updater_->setAutomaticallyDownloadsUpdates(true);
    // A fresh UserDefaults read from the same file sees both switches under these keys.
    UserDefaults reread(home / "defaults.json");
    EXPECT_EQ(reread.boolean("automaticallyChecksForUpdates"), false);
    EXPECT_EQ(reread.boolean("automaticallyDownloadsUpdates"), true);
    EXPECT_FALSE(updater().automaticallyChecksForUpdates());
    EXPECT_TRUE(updater_->automaticallyDownloadsUpdates());
}

TEST_F(FeedUpdaterTest, AFileNameFromTheFeedStaysInTheUpdatesFolder) {
    struct Case {
        std::string path;
        std::string kept;
    };
    // Only the last part of the decoded path is kept. A hidden name, a name with odd characters or
    // an empty name falls back to Quendral-<version>.download.
    for (const Case& entry : std::vector<Case>{{"/dl/..%2F..%2Fescape", "escape"},
                                               {"/dl/.hidden", "Quendral-1.2.0.download"},
                                               {"/dl/we%20ird;name", "Quendral-1.2.0.download"},
                                               {"/dl/", "Quendral-1.2.0.download"}}) {
        fs::remove_all(updates);
        presenter.shown.clear();
        server.put(entry.path, release);
        publish("1.2.0", entry.path);
        updater().checkForUpdates();
        waitForShown(1);
        presenter.choose(Choice::download);
        waitForShown(2);
        EXPECT_EQ(presenter.shown.back(), (Shown{"downloaded", (updates / entry.kept).string()})) << entry.path;
        EXPECT_EQ(filesIn(updates), std::vector<fs::path>{entry.kept}) << entry.path;
    }
    // Nothing was written outside the updates folder, and home still holds only Quendral and the
    // defaults file.
    EXPECT_EQ(filesIn(home.path()), (std::vector<fs::path>{"Quendral", "defaults.json"}));
}

}  // namespace
}  // namespace quendral
