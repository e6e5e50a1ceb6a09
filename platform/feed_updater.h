#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QNetworkAccessManager>
#include <QObject>

#include "platform/clock.h"
#include "platform/update_feed.h"
#include "platform/update_presenter.h"
#include "platform/updater.h"
#include "platform/user_defaults.h"

class QNetworkReply;
class QUrl;

namespace quendral {

// The updater: reads the release feed set at build time, offers a newer
// version, and downloads its file into the updates folder, kept only when
// its length and SHA-256 are those the feed gives. Nothing downloaded is
// ever opened or run: installing is the user's. Without a feed, a check says
// that the package manager updates this installation. Automatic checks come
// once a day on the continuous clock (so time asleep counts), the first a
// minute after start when one is due. Everything runs on the main thread.
class FeedUpdater final : public QObject, public Updater {
public:
    struct Options {
        std::string feedURL;  // empty: no feed
        std::string currentVersion;
        std::filesystem::path updatesFolder;  // <support folder>/Updates
        // For tests only: also accept http:// addresses on the loopback
        // interface (127.0.0.0/8, ::1, localhost), and no proxy. The
        // application leaves it off: every address must then be https.
        bool allowLoopbackHTTP = false;
    };

    // User defaults keys.
    static constexpr const char* automaticallyChecksKey = "automaticallyChecksForUpdates";  // default true
    static constexpr const char* automaticallyDownloadsKey = "automaticallyDownloadsUpdates";  // default false
    static constexpr const char* skippedVersionKey = "skippedUpdateVersion";
    static constexpr const char* lastCheckKey = "lastUpdateCheck";  // seconds since 1970, of the last check that succeeded

    static constexpr std::chrono::hours checkInterval{24};
    static constexpr std::chrono::minutes firstCheckDelay{1};
    static constexpr std::chrono::hours retryDelay{1};  // after an automatic check that failed
    static constexpr std::uint64_t maxFeedBytes = 1024 * 1024;

    FeedUpdater(Options options, UserDefaults& defaults, Clock& clock, UpdatePresenter& presenter);
    ~FeedUpdater() override;

    // QUENDRAL_UPDATE_FEED of the build, and the project's version.
    static std::string builtInFeedURL();
    static std::string builtInVersion();

    // Starts the automatic checks (once).
    void start();

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void checkForUpdates() override;

    // Whether a check or a download is under way.
    bool isBusy() const { return checking_ || downloading_; }

private:
    struct Download;

    void check(bool interactive);
    void followOnlyAllowedRedirects(QNetworkReply* reply);
    void checkFinished(QNetworkReply* reply);
    void offerOrDownload(const UpdateRelease& release, bool interactive);
    void download(const UpdateRelease& release, bool interactive);
    void downloadRead(QNetworkReply* reply);
    void downloadFinished(QNetworkReply* reply);
    void fail(bool interactive, const std::string& message);

    void scheduleAutomaticCheck(Clock::Duration delay);
    Clock::Duration delayUntilDue() const;
    bool isAllowed(const QUrl& url) const;
    std::filesystem::path fileFor(const UpdateRelease& release) const;

    Options options_;
    UserDefaults& defaults_;
    Clock& clock_;
    UpdatePresenter& presenter_;
    QNetworkAccessManager network_;
    bool started_ = false;
    bool checking_ = false;
    bool checkIsInteractive_ = false;
    bool checkIsAutomatic_ = false;
    bool downloading_ = false;
    std::unique_ptr<Download> download_;
    Timer automaticCheck_;
};

}  // namespace quendral
