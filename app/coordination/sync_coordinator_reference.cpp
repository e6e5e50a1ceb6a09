/*
 * Loads the reference bookmarks for a run and turns errors into user text and log lines. For a
 * reference that isSafari reports, loadReference reads loadSafari; otherwise it fetches the
 * reference profile's tree through fetchTree. It sets the reference status on every outcome and
 * keeps the reference's mobile folder id. checkExtensionVersion, compareVersions and versionParts
 * decide whether a profile's extension is too old. errorMessage maps request and run errors to
 * localized text, errorDiagnostic maps them to fixed names for the log, and formatDate writes
 * dates as local date and time.
 */
#include "app/coordination/sync_coordinator.h"

#include <charconv>
#include <chrono>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include "app/coordination/awaitables.h"
#include "app/coordination/localized.h"
#include "core/bridge/app_to_extension.h"
#include "core/running/sync_run_error.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

// A tree fetch may wait up to 60 seconds for the extension.
constexpr std::chrono::seconds treeTimeout{60};

// Reads one dotted piece as a number, with 0 for anything unreadable. For example, "+3" gives 3
// and "-2" gives -2, while "++3", "3a" and a value beyond 64 bits all give 0.
std::int64_t versionPart(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    // from_chars takes a leading minus, never a plus, and must use every character.
    if (piece.empty() || piece.front() == '+') return 0;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

// profileNotConnected and disconnected share one text; idInUse and any other kind fall back to the
// exception's own what().
std::string requestErrorMessage(const ChromeRequestError& error) {
    switch (error.kind) {
    case ChromeRequestError::Kind::profileNotConnected:
    case ChromeRequestError::Kind::disconnected: return localized("The profile disconnected during the sync");
    case ChromeRequestError::Kind::timeout: return localized("The browser didn't answer in time");
    case ChromeRequestError::Kind::unexpectedReply: return localized("Unexpected reply from the extension");
    case ChromeRequestError::Kind::messageTooLarge: return localized("A bookmark is too large to send to the browser");
    case ChromeRequestError::Kind::extensionFailed:
        return localized("The Quendral extension stopped with an error: %@", error.message);
    default: return error.what();
    }
}

// The state error's text, after the journal's file when the journal is at fault.
std::string stateErrorDetail(const SyncStateError& error) {
    return error.journal ? error.journal->string() + ": " + error.text : error.text;
}

// Returns nothing when the kind's detail object is absent, so errorMessage falls back to what().
// An unreadable state gets its own text, and any other state error gets the save-failed text.
std::optional<std::string> runErrorMessage(const SyncRunError& error) {
    switch (error.kind) {
    case SyncRunError::Kind::state:
        if (!error.stateError) return std::nullopt;
        if (error.stateError->kind == SyncStateError::Kind::unreadable) {
            return localized("Quendral's saved state can't be read (%@). Nothing is synced until it can be read.",
                             stateErrorDetail(*error.stateError));
        }
        return localized("Can't save Quendral's state: %@", stateErrorDetail(*error.stateError));
    case SyncRunError::Kind::planning:
        if (!error.planningError) return std::nullopt;
        // A missing folder is named only when the error carries it; every other planning case
        // reaches the reference's identifier text below.
        if (error.planningError->kind == SyncPlanningError::Kind::missingChromeFolder && error.planningError->folder) {
            return localized("A browser folder is missing: %@", ChromeFolderTypes::rawValue(*error.planningError->folder));
        }
        if (error.planningError->kind == SyncPlanningError::Kind::duplicateChromeIdentifier) {
            return localized("Some bookmarks in the browser have no unique identifier, so nothing was changed.");
        }
        return localized(
            "Some bookmarks of the reference have no unique identifier. Nothing is synced until each has one.");
    case SyncRunError::Kind::backup:
        if (!error.backupError) return std::nullopt;
        return localized("Can't save the backup, so nothing was changed: %@", error.backupError->text);
    case SyncRunError::Kind::applyFailed:
        return localized("The browser stopped a change: %@. What was done is kept; the next sync continues.", error.text);
    }
    return std::nullopt;
}

// Wraps text as ("text"), so abc becomes ("abc").
std::string quoted(const std::string& text) {
    return "(\"" + text + "\")";
}

// Gives fixed, unlocalized names for the log, unlike the user texts above.
std::string requestDiagnostic(const ChromeRequestError& error) {
    using Kind = ChromeRequestError::Kind;
    switch (error.kind) {
    case Kind::extensionFailed: return "ChromeRequestError.extensionFailed" + quoted(error.message);
    case Kind::profileNotConnected: return "ChromeRequestError.profileNotConnected";
    case Kind::disconnected: return "ChromeRequestError.disconnected";
    case Kind::timeout: return "ChromeRequestError.timeout";
    case Kind::unexpectedReply: return "ChromeRequestError.unexpectedReply";
    case Kind::messageTooLarge: return "ChromeRequestError.messageTooLarge";
    case Kind::idInUse: return "ChromeRequestError.idInUse";
    }
    return "ChromeRequestError";
}

std::string planningDiagnostic(const SyncPlanningError& error) {
    using Kind = SyncPlanningError::Kind;
    switch (error.kind) {
    case Kind::missingChromeFolder:
        // A missing folder value shows as ?.
        return std::string("SyncPlanningError.missingChromeFolder(") +
               (error.folder ? ChromeFolderTypes::rawValue(*error.folder) : "?") + ")";
    case Kind::duplicateSafariIdentifier: return "SyncPlanningError.duplicateSafariIdentifier" + quoted(error.identifier);
    case Kind::missingSafariIdentifier: return "SyncPlanningError.missingSafariIdentifier";
    case Kind::duplicateChromeIdentifier: return "SyncPlanningError.duplicateChromeIdentifier" + quoted(error.identifier);
    }
    return "SyncPlanningError";
}

// A kind whose detail object is absent breaks out to the generic line built from what().
std::string runDiagnostic(const SyncRunError& error) {
    using Kind = SyncRunError::Kind;
    switch (error.kind) {
    case Kind::state:
        if (!error.stateError) break;
        return std::string("SyncRunError.state(SyncStateError.") +
               (error.stateError->kind == SyncStateError::Kind::unreadable ? "unreadable" : "writeFailed") +
               quoted(stateErrorDetail(*error.stateError)) + ")";
    case Kind::planning:
        if (!error.planningError) break;
        return "SyncRunError.planning(" + planningDiagnostic(*error.planningError) + ")";
    case Kind::backup:
        if (!error.backupError) break;
        return "SyncRunError.backup(BackupError.writeFailed" + quoted(error.backupError->text) + ")";
    case Kind::applyFailed: return "SyncRunError.applyFailed" + quoted(error.text);
    }
    return std::string("SyncRunError: ") + error.what();
}

}  // namespace

// Sets the reference status on every outcome. It returns the bookmarks together with the reference
// they came from, or nothing when they can't be had.
QCoro::Task<std::optional<SyncCoordinator::LoadedReference>> SyncCoordinator::loadReference() {
    QPointer<SyncCoordinator> self(this);
    // The result names the reference as it was when loading began.
    std::optional<SyncReference> reference = reference_;
    if (!reference) {
        setReferenceStatus(ReferenceStatus::notChosen());
        co_return std::nullopt;
    }
    if (reference->isSafari()) {
        // A reference without a browser tree has no mobile folder, so an id kept from an earlier
        // load is dropped.
        lastReferenceMobileFolderID.reset();
        // An unset loadSafari counts as bookmarks that can't be read.
        std::optional<SafariBookmarks> bookmarks = loadSafari ? loadSafari() : std::nullopt;
        if (!bookmarks) {
            setReferenceStatus(ReferenceStatus::needsSafari());
            co_return std::nullopt;
        }
        setReferenceStatus(ReferenceStatus::ready());
        co_return LoadedReference{std::move(*bookmarks), *reference};
    }

    const ChromeHub::Profile* profile = hub().profile(*reference->profileID());
    if (profile == nullptr) {
        setReferenceStatus(ReferenceStatus::offline());
        co_return std::nullopt;
    }
    // True means the extension is older than the minimum.
    if (checkExtensionVersion(*profile)) {
        setReferenceStatus(ReferenceStatus::failed(localized(
            "The Quendral extension in the reference profile is version %@: reload it from the browser's Extensions page",
            profile->version)));
        co_return std::nullopt;
    }
    // Started outside the try but awaited inside it, so a failed fetch becomes a failed status
    // rather than an exception.
    QCoro::Task<ChromeBookmarks> fetching = fetchTree(profile->connection);
    ChromeBookmarks tree;
    std::exception_ptr failure;
    try {
        tree = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    // The coordinator may have gone while the fetch waited; if so, nothing of it is touched.
    if (self.isNull()) co_return std::nullopt;
    if (failure) {
        setReferenceStatus(ReferenceStatus::failed(errorMessage(failure)));
        co_return std::nullopt;
    }
    // Stored before the conversion is checked, so it is set even when the reference then fails.
    lastReferenceMobileFolderID = SafariBookmarks::mobileFolderID(tree);
    std::optional<SafariBookmarks> bookmarks = SafariBookmarks::fromReference(tree);
    if (!bookmarks) {
        setReferenceStatus(
            ReferenceStatus::failed(localized("The reference profile has no bookmarks bar or Other bookmarks folder")));
        co_return std::nullopt;
    }
    setReferenceStatus(ReferenceStatus::ready());
    co_return LoadedReference{std::move(*bookmarks), *reference};
}

QCoro::Task<ChromeBookmarks> SyncCoordinator::fetchTree(ChromeHub::ConnectionID connection) {
    // Touches nothing of the coordinator once it waits: the caller looks
    // whether the coordinator is still there.
    async::HubRequest request(hub(), AppToExtension::GetTree{makeUUID()}, connection, treeTimeout);
    RequestResult result = co_await request;
    ExtensionMessage reply = ExtensionMessage::expect(std::move(result).get(), ExtensionMessage::Kind::tree);
    // A tree reply that carries no tree counts as an unexpected reply.
    if (!reply.tree) throw ChromeRequestError(ChromeRequestError::Kind::unexpectedReply);
    co_return std::move(*reply.tree);
}

bool SyncCoordinator::checkExtensionVersion(const ChromeHub::Profile& profile) const {
    // Uses the profile's own browser if it has one, else the hub's lookup by id; with neither, the
    // lower minimum applies.
    const Browser* browser = profile.browser != nullptr ? profile.browser : hub().browser(profile.id);
    std::string_view minimum = browser != nullptr && browser->family == Browser::Family::vivaldi ? "0.8.0" : "0.6.0";
    return compareVersions(profile.version, minimum);
}

bool SyncCoordinator::compareVersions(std::string_view a, std::string_view b) {
    std::vector<std::int64_t> partsA = versionParts(a);
    std::vector<std::int64_t> partsB = versionParts(b);
    std::size_t count = std::max(partsA.size(), partsB.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t partA = i < partsA.size() ? partsA[i] : 0;
        std::int64_t partB = i < partsB.size() ? partsB[i] : 0;
        if (partA != partB) return partA < partB;
    }
    return false;
}

// Empty pieces are skipped: "1..2" gives [1, 2], "1." gives [1] and an empty string gives none.
std::vector<std::int64_t> SyncCoordinator::versionParts(std::string_view version) {
    std::vector<std::int64_t> parts;
    while (!version.empty()) {
        std::size_t dot = version.find('.');
        std::string_view piece = version.substr(0, dot);
        if (!piece.empty()) parts.push_back(versionPart(piece));
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return parts;
}

// A run error with no message of its own falls through to what().
std::string SyncCoordinator::errorMessage(const std::exception& error) {
    if (const auto* request = dynamic_cast<const ChromeRequestError*>(&error)) return requestErrorMessage(*request);
    if (const auto* run = dynamic_cast<const SyncRunError*>(&error)) {
        if (std::optional<std::string> message = runErrorMessage(*run)) return *message;
    }
    return error.what();
}

// An exception not derived from std::exception gets the localized unknown-error text.
std::string SyncCoordinator::errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return errorMessage(thrown);
    } catch (...) {
    }
    return localized("An unknown error occurred");
}

// The handlers are tried in order, so the two specific error types get their structured diagnostic
// before the general one can take them.
std::string SyncCoordinator::errorDiagnostic(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ChromeRequestError& request) {
        return requestDiagnostic(request);
    } catch (const SyncRunError& run) {
        return runDiagnostic(run);
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    return "unknown error";
}

// Gives local date and time in the current locale. The date always uses the MMM d, yyyy pattern,
// and the time uses the locale's short format with its seconds removed, so h:mm:ss a becomes h:mm
// a.
std::string SyncCoordinator::formatDate(Date date) {
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    QLocale locale;
    // Hours and minutes: some locales' short time has the seconds too (the C locale's "HH:mm:ss").
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}(?!s)"));
    QString time = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return (locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
            locale.toString(local.time(), time))
        .toStdString();
}

}  // namespace quendral
