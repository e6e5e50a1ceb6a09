/*
 * Turns the model's Safari, host-install, reference and per-target sync states into text, one line
 * each, and shows it in a wrapping, selectable label. The label rebuilds the whole text from the
 * model on any of six change signals, whichever part changed. Connecting with the label as context
 * object ends those updates once the label is deleted.
 */
#include "app/shell/placeholder_windows.h"

#include <QLabel>

namespace quendral::Placeholders {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Each case returns, so the trailing empty string is reached only for a kind outside the
// enumeration.
QString safariLine(const AppModel::SafariStatus& status) {
    switch (status.kind) {
    case AppModel::SafariStatus::Kind::loaded:
        return QStringLiteral("Safari: %1 bookmarks in %2 folders")
            .arg(status.stats.bookmarks)
            .arg(status.stats.folders);
    case AppModel::SafariStatus::Kind::failed: return QStringLiteral("Safari: ") + qt(status.message);
    case AppModel::SafariStatus::Kind::checking: return QStringLiteral("Safari: checking…");
    case AppModel::SafariStatus::Kind::needsFullDiskAccess:
        return QStringLiteral("Safari: its bookmarks file may not be read");
    }
    return {};
}

QString hostLine(const AppModel::HostInstallStatus& status) {
    switch (status.kind) {
    case AppModel::HostInstallStatus::Kind::failed: return QStringLiteral("Browsers: ") + qt(status.message);
    case AppModel::HostInstallStatus::Kind::pending: return QStringLiteral("Browsers: not connected yet");
    case AppModel::HostInstallStatus::Kind::installed: return QStringLiteral("Browsers: ready");
    case AppModel::HostInstallStatus::Kind::browserNotFound: return QStringLiteral("Browsers: none found");
    }
    return {};
}

QString statusName(const SyncCoordinator::Status& status) {
    // A name is picked by the index of the alternative held in status.value, so the order of these
    // names must follow the order of the variant's alternatives; a Failed status also appends its
    // message after a colon.
    static const char* const names[] = {"waiting for confirmation", "up to date", "synced", "failed",
                                        "extension out of date",    "standing by", "waiting", "offline",
                                        "syncing"};
    QString name = QString::fromLatin1(names[status.value.index()]);
    if (const auto* failed = status.as<SyncCoordinator::Status::Failed>()) {
        name += QStringLiteral(": ") + qt(failed->message);
    }
    return name;
}

// A profile the hub has no name for is shown by its id instead.
QString profileName(const AppModel& model, const std::string& id) {
    return qt(model.hub().name(id).value_or(id));
}

}  // namespace

QString statusText(const AppModel& model) {
    QStringList lines{safariLine(model.safari()), hostLine(model.hostInstall())};
    const SyncCoordinator& sync = model.sync();
    // The reference is either Safari or a profile, shown by the profile's name; with no reference
    // the line says so.
    if (const std::optional<SyncReference>& reference = sync.reference()) {
        lines << QStringLiteral("Reference: ") +
                     (reference->isSafari() ? QStringLiteral("Safari") : profileName(model, *reference->profileID()));
    } else {
        lines << QStringLiteral("Reference: not chosen");
    }
    // Targets are listed in the order sync.targets() gives them, each with its current status
    // name.
    for (const std::string& target : sync.targets()) {
        lines << profileName(model, target) + QStringLiteral(": ") + statusName(sync.state(target).status);
    }
    return lines.join(QLatin1Char('\n'));
}

QWidget* syncTree(AppModel& model) {
    auto* status = new QLabel;
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto refresh = [status, &model] { status->setText(statusText(model)); };
    refresh();
    QObject::connect(&model, &AppModel::safariChanged, status, refresh);
    QObject::connect(&model, &AppModel::hostInstallChanged, status, refresh);
    QObject::connect(&model.sync(), &SyncCoordinator::statesChanged, status, refresh);
    QObject::connect(&model.sync(), &SyncCoordinator::referenceChanged, status, refresh);
    QObject::connect(&model.sync(), &SyncCoordinator::targetsChanged, status, refresh);
    QObject::connect(&model.hub(), &ChromeHub::knownNamesChanged, status, refresh);
    return status;
}

}  // namespace quendral::Placeholders
