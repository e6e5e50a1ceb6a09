/*
 * Checks a release feed over the network and downloads the newest release for the UpdatePresenter
 * to show. check fetches the feed with redirects vetted by isAllowed and a size cap; checkFinished
 * parses it, records the success time, reschedules, then offers or downloads a newer release.
 * download streams the body into a QSaveFile while counting and hashing it, and downloadFinished
 * commits it only when length and SHA-256 match. The flags checking_ and downloading_ allow one
 * check and one download at a time, and the automatic check timer is rescheduled after each
 * automatic outcome.
 */
#include "platform/feed_updater.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include "core/support/atomic_file.h"
#include "core/support/file_names.h"

#ifndef QUENDRAL_UPDATE_FEED
// A build that defines no feed gets an empty address, which check takes as no feed.
#define QUENDRAL_UPDATE_FEED ""
#endif
#ifndef QUENDRAL_VERSION
#define QUENDRAL_VERSION "0"
#endif

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A server that sends nothing for this long is taken as unreachable.
constexpr int transferTimeoutMilliseconds = 30000;

std::int64_t secondsSince1970(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string text(const QString& string) {
    return string.toStdString();
}

// Accepts a name of at most 200 characters, not starting with a dot, made only of ASCII letters,
// digits and . _ - +; fileFor substitutes its own name for anything else.
bool isSafeFileName(const std::string& name) {
    if (!files::isPlainName(name) || name.front() == '.' || name.size() > 200) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-' || c == '+';
    });
}

// Set on a reply whose redirection was refused.
constexpr const char* refusedRedirectProperty = "quendralRefusedRedirect";
// Set on a feed reply stopped for being larger than a feed may be.
constexpr const char* tooLargeProperty = "quendralTooLarge";

// Gives 0 when the reply carries no HTTP status, as when no answer came; callers treat 0 as no
// HTTP failure and leave it to the network error check.
int httpStatus(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

struct FeedUpdater::Download {
    UpdateRelease release;
    bool interactive = false;
    fs::path target;
    QSaveFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Counts every byte read, including the chunk that overshoots the feed's length.
    std::uint64_t received = 0;
    bool tooLong = false;
    bool writeFailed = false;
};

FeedUpdater::FeedUpdater(Options options, UserDefaults& defaults, Clock& clock, UpdatePresenter& presenter)
    : options_(std::move(options)), defaults_(defaults), clock_(clock), presenter_(presenter) {
    // A proxy never stands between us and our own loopback interface.
    if (options_.allowLoopbackHTTP) network_.setProxy(QNetworkProxy::NoProxy);
    // With this policy each redirect waits for redirectAllowed, which followOnlyAllowedRedirects
    // emits only for allowed targets.
    network_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

FeedUpdater::~FeedUpdater() {
    // The pending automatic check's callback captures this, so it is cancelled here.
    automaticCheck_.cancel();
}

std::string FeedUpdater::builtInFeedURL() {
    return QUENDRAL_UPDATE_FEED;
}

std::string FeedUpdater::builtInVersion() {
    return QUENDRAL_VERSION;
}

void FeedUpdater::start() {
    if (started_) return;
    started_ = true;
    // The first check waits for what delayUntilDue computes from the last successful check.
    if (automaticallyChecksForUpdates()) scheduleAutomaticCheck(delayUntilDue());
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    return defaults_.boolean(automaticallyChecksKey).value_or(true);
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool value) {
    defaults_.setBoolean(automaticallyChecksKey, value);
    if (!value) {
        automaticCheck_.cancel();
    } else if (started_) {
        scheduleAutomaticCheck(delayUntilDue());
    }
}

bool FeedUpdater::automaticallyDownloadsUpdates() const {
    return defaults_.boolean(automaticallyDownloadsKey).value_or(false);
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool value) {
    defaults_.setBoolean(automaticallyDownloadsKey, value);
}

void FeedUpdater::checkForUpdates() {
    check(true);
}

void FeedUpdater::check(bool interactive) {
    if (options_.feedURL.empty()) {
        if (interactive) presenter_.showNoFeed();
        return;
    }
    if (checking_) {
        // The check under way shows its outcome to the user who asked.
        checkIsInteractive_ = checkIsInteractive_ || interactive;
        checkIsAutomatic_ = checkIsAutomatic_ || !interactive;
        return;
    }
    QUrl url(QString::fromStdString(options_.feedURL));
    if (!isAllowed(url)) {
        fail(interactive,
             "Quendral couldn't check for updates: the update feed's address isn't secure (it must begin with "
             "https://).");
        return;
    }
    checking_ = true;
    checkIsInteractive_ = interactive;
    checkIsAutomatic_ = !interactive;
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMilliseconds);
    // Always fetched from the network, so a cached feed never hides a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_.get(request);
    followOnlyAllowedRedirects(reply);
    // Counted as it comes (the progress signal is held back for a while
    // after each emission, so a feed that stops coming would not be counted).
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // Nothing reads the body until finished, so bytesAvailable holds everything received so
        // far; passing maxFeedBytes (1,048,576) aborts at once.
        if (static_cast<std::uint64_t>(reply->bytesAvailable()) > maxFeedBytes) {
            reply->setProperty(tooLargeProperty, true);
            // abort ends the reply with an error; the property lets checkFinished report the size
            // instead of that error.
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { checkFinished(reply); });
}

void FeedUpdater::followOnlyAllowedRedirects(QNetworkReply* reply) {
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAllowed(target)) {
            // Emitting this signal lets the reply follow the redirect under the user-verified
            // policy.
            emit reply->redirectAllowed();
        } else {
            reply->setProperty(refusedRedirectProperty, true);
            // Aborting stops at the refused address; checkFinished reads the property.
            reply->abort();
        }
    });
}

void FeedUpdater::checkFinished(QNetworkReply* reply) {
    reply->deleteLater();
    checking_ = false;
    // Both flags are reset for the next check while their values serve this outcome.
    bool interactive = std::exchange(checkIsInteractive_, false);
    bool automatic = std::exchange(checkIsAutomatic_, false);
    auto failed = [&](const std::string& reason) {
        fail(interactive, "Quendral couldn't check for updates: " + reason + ".");
        // A retry an hour later comes only when an automatic request took part in this check, and
        // only while automatic checks are on.
        if (automatic && automaticallyChecksForUpdates()) scheduleAutomaticCheck(retryDelay);
    };
    QByteArray body = reply->isReadable() ? reply->readAll() : QByteArray();
    // The refusal and the size cap are tested before the network error, since the abort they
    // caused also sets an error.
    if (reply->property(refusedRedirectProperty).toBool()) {
        failed("the update feed moved to an address that isn't secure");
        return;
    }
    // Status 0 falls through to the network error check; any other status but 200, such as 404,
    // fails.
    if (int status = httpStatus(reply); status != 0 && status != 200) {
        failed("the update server answered " + std::to_string(status));
        return;
    }
    // Whether the whole body came before the stop or not, it is the size that failed.
    if (reply->property(tooLargeProperty).toBool() || static_cast<std::uint64_t>(body.size()) > maxFeedBytes) {
        failed("the update feed can't be read (it is too large)");
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failed("the update server can't be reached (" + text(reply->errorString()) + ")");
        return;
    }
    std::vector<UpdateRelease> releases;
    try {
        releases = UpdateFeed::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const UpdateFeedError& error) {
        failed(std::string("the update feed can't be read (") + error.what() + ")");
        return;
    }
    // Only a feed that was fetched and parsed counts as a check for delayUntilDue.
    defaults_.setInteger(lastCheckKey, secondsSince1970(clock_.wallTime()));
    // An interactive check before start schedules nothing.
    if (automaticallyChecksForUpdates() && started_) scheduleAutomaticCheck(checkInterval);

    std::optional<UpdateRelease> newest = UpdateFeed::newest(releases);
    // A result of 0 or less means the newest release is not newer than this version; no release at
    // all is treated the same.
    if (!newest || UpdateFeed::compareVersions(newest->version, options_.currentVersion) <= 0) {
        if (interactive) presenter_.showUpToDate(options_.currentVersion);
        return;
    }
    // Only the user's own check offers a version they skipped.
    if (!interactive && defaults_.string(skippedVersionKey) == newest->version) return;
    offerOrDownload(*newest, interactive);
}

void FeedUpdater::offerOrDownload(const UpdateRelease& release, bool interactive) {
    // Automatic checks with automatic downloads skip the offer and download without showing
    // failures.
    if (!interactive && automaticallyDownloadsUpdates()) {
        download(release, false);
        return;
    }
    // The presenter may answer after this updater is gone; the QPointer makes the callback do
    // nothing then.
    QPointer<FeedUpdater> self(this);
    presenter_.offer(release, options_.currentVersion, [self, release](UpdatePresenter::Choice choice) {
        if (!self) return;
        if (choice == UpdatePresenter::Choice::download) {
            self->download(release, true);
        } else if (choice == UpdatePresenter::Choice::skip) {
            // A skipped version is offered again only by an interactive check, per the test in
            // checkFinished.
            self->defaults_.setString(skippedVersionKey, release.version);
        }
    });
}

void FeedUpdater::download(const UpdateRelease& release, bool interactive) {
    if (downloading_) return;  // the download under way tells its outcome
    std::string failure = "Quendral couldn't download version " + release.version + ": ";
    QUrl url(QString::fromStdString(release.url));
    if (!isAllowed(url)) {
        fail(interactive, failure + "its address isn't secure (it must begin with https://).");
        return;
    }
    auto download = std::make_unique<Download>();
    download->release = release;
    download->interactive = interactive;
    download->target = fileFor(release);
    try {
        files::createDirectories(options_.updatesFolder);
    } catch (const files::FileError& error) {
        fail(interactive, failure + "it can't be saved (" + error.what() + ").");
        return;
    }
    download->file.setFileName(QString::fromStdString(download->target.string()));
    // No fallback to writing the target directly: the data goes to a temporary file that commit
    // renames, so a failed download leaves nothing under the target's name.
    download->file.setDirectWriteFallback(false);
    if (!download->file.open(QIODevice::WriteOnly)) {
        fail(interactive, failure + "it can't be saved in " + options_.updatesFolder.string() + " (" +
                              text(download->file.errorString()) + ").");
        return;
    }
    // The busy state is set only after the file opened, so each earlier failure leaves a new
    // download possible.
    downloading_ = true;
    download_ = std::move(download);
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_.get(request);
    followOnlyAllowedRedirects(reply);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { downloadRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

void FeedUpdater::downloadRead(QNetworkReply* reply) {
    Download* download = download_.get();
    // Once too long or a write failed, the rest of the data is ignored until finished.
    if (download == nullptr || download->tooLong || download->writeFailed) return;
    int status = httpStatus(reply);
    if (status != 0 && status != 200) return;  // an error page is no release
    QByteArray data = reply->readAll();
    download->received += static_cast<std::uint64_t>(data.size());
    // With a length of 1000 and chunks of 600 and 600, received is 1200 after the second, which is
    // neither hashed nor written.
    if (download->received > download->release.length) {
        // More than the feed said: stop here rather than fill the disk.
        download->tooLong = true;
        reply->abort();
        return;
    }
    download->hash.addData(data);
    // A short write marks the failure and stops the transfer; downloadFinished reports the file's
    // error.
    if (download->file.write(data) != data.size()) {
        download->writeFailed = true;
        reply->abort();
    }
}

void FeedUpdater::downloadFinished(QNetworkReply* reply) {
    reply->deleteLater();
    // Reads data still buffered at the end, which may not have come with a readyRead.
    if (reply->error() == QNetworkReply::NoError) downloadRead(reply);
    // Moving the state out clears download_, so downloadRead ignores late calls and a new download
    // may start.
    std::unique_ptr<Download> download = std::move(download_);
    downloading_ = false;
    if (!download) return;
    const UpdateRelease& release = download->release;
    std::string failure = "Quendral couldn't download version " + release.version + ": ";
    auto failed = [&](const std::string& reason) {
        // cancelWriting discards the temporary file, so a file already at the target is left as it
        // was.
        download->file.cancelWriting();
        fail(download->interactive, failure + reason);
    };
    int status = httpStatus(reply);
    // Specific causes come before the generic network error, since their aborts set one too.
    if (reply->property(refusedRedirectProperty).toBool()) {
        failed("it moved to an address that isn't secure.");
    } else if (download->tooLong) {
        failed("it is larger than the update feed says, so nothing was kept.");
    } else if (download->writeFailed) {
        failed("it can't be saved (" + text(download->file.errorString()) + ").");
    } else if (status != 0 && status != 200) {
        failed("the server answered " + std::to_string(status) + ".");
    } else if (reply->error() != QNetworkReply::NoError) {
        failed("the server can't be reached (" + text(reply->errorString()) + ").");
    } else if (download->received != release.length) {
        failed("its size doesn't match the update feed, so nothing was kept.");
    } else if (download->hash.result().toHex().toStdString() != release.sha256) {
        failed("it doesn't match the checksum in the update feed, so nothing was kept.");
    } else if (!download->file.commit()) {
        fail(download->interactive, failure + "it can't be saved (" + text(download->file.errorString()) + ").");
    } else {
        // Readable, never executable: a download is not something to run.
        std::error_code ignored;
        // Failing to set 0644 is ignored; the download stays committed.
        fs::permissions(download->target, fs::perms(0644), ignored);
        presenter_.showDownloaded(release, download->target);
    }
}

void FeedUpdater::fail(bool interactive, const std::string& message) {
    // Failures of automatic work are silent: only an interactive request shows them.
    if (interactive) presenter_.showFailure(message);
}

void FeedUpdater::scheduleAutomaticCheck(Clock::Duration delay) {
    // Any earlier pending check is replaced, so at most one is pending.
    automaticCheck_.cancel();
    if (options_.feedURL.empty()) return;
    // The continuous clock counts time asleep; the callback runs an automatic check.
    automaticCheck_ = clock_.schedule(ClockKind::continuous, delay, [this] { check(false); });
}

Clock::Duration FeedUpdater::delayUntilDue() const {
    std::optional<std::int64_t> last = defaults_.integer(lastCheckKey);
    // With no successful check recorded, the first check comes a minute after start.
    if (!last) return firstCheckDelay;
    // A success 20 hours ago gives 24 − 20 = 4 hours; 30 hours ago gives −6 hours, raised to one
    // minute; a clock set back 5 hours gives 29 hours, cut to 24.
    Clock::Duration sinceLast = std::chrono::seconds(secondsSince1970(clock_.wallTime()) - *last);
    // A clock set back (sinceLast negative) waits no more than a day.
    return std::clamp<Clock::Duration>(checkInterval - sinceLast, firstCheckDelay, checkInterval);
}

bool FeedUpdater::isAllowed(const QUrl& url) const {
    if (!url.isValid() || url.host().isEmpty()) return false;
    // Any https address with a host passes; http passes only on loopback and only when the test
    // option is set.
    if (url.scheme() == QStringLiteral("https")) return true;
    if (!options_.allowLoopbackHTTP || url.scheme() != QStringLiteral("http")) return false;
    // A host that is not an IP address makes QHostAddress invalid and isLoopback false, so among
    // names only localhost passes.
    return url.host() == QStringLiteral("localhost") || QHostAddress(url.host()).isLoopback();
}

fs::path FeedUpdater::fileFor(const UpdateRelease& release) const {
    // Takes the last path segment of the release URL: .../Quendral-2.1.tar.gz keeps
    // Quendral-2.1.tar.gz, while a URL ending in / gives an empty name and falls back to
    // Quendral-<version>.download.
    std::string name = text(QUrl(QString::fromStdString(release.url)).fileName());
    if (!isSafeFileName(name)) name = "Quendral-" + release.version + ".download";
    return options_.updatesFolder / name;
}

}  // namespace quendral
