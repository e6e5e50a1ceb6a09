/*
 * Builds and shows the updater's message boxes. Each one is made through open(), which closes the
 * box before it and creates a new non-modal box that deletes itself when closed. window_ is a
 * QPointer, so it reads null once that box is gone. Each show method sets its text and buttons and
 * shows the box without waiting. offer() is the only one that reports an answer, through a
 * callback that runs at most once.
 */
#include "platform/gui/update_windows.h"

#include <memory>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace quendral {
namespace {

// Every string is looked up under the fixed translation context "Quendral", not under a class
// name.
QString tr(const char* text) {
    return QCoreApplication::translate("Quendral", text);
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

UpdateWindows::UpdateWindows(std::function<void(const std::filesystem::path&)> showFile)
    : showFile_(std::move(showFile)) {}

// An open box is freed only when it is closed, so one still up when this object goes is deleted
// here. Its destroyed signal then answers a pending offer with later.
UpdateWindows::~UpdateWindows() {
    if (window_) delete window_.data();
}

QMessageBox* UpdateWindows::open(const QString& text, const QString& informativeText) {
    // One window at a time: the one before closes, answering "later" if it asked.
    if (window_) window_->close();
    auto* window = new QMessageBox();
    // With this flag a closed box frees itself, and window_ then turns null instead of pointing at
    // freed memory.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr("Software Update"));
    window->setIcon(QMessageBox::Information);
    window->setText(text);
    window->setInformativeText(informativeText);
    // Non-modal, so the rest of the application stays usable while the box is up.
    window->setWindowModality(Qt::NonModal);
    window_ = window;
    return window;
}

void UpdateWindows::showNoFeed() {
    QMessageBox* window = open(tr("This installation of Quendral is updated by its package manager."),
                               tr("New versions come with your system's software updates."));
    window->setStandardButtons(QMessageBox::Ok);
    window->show();
}

void UpdateWindows::showUpToDate(const std::string& currentVersion) {
    QMessageBox* window = open(tr("You're up to date!"),
                               tr("Quendral %1 is the newest version available.").arg(qt(currentVersion)));
    window->setStandardButtons(QMessageBox::Ok);
    window->show();
}

void UpdateWindows::offer(const UpdateRelease& release, const std::string& currentVersion,
                          std::function<void(Choice)> choose) {
    QMessageBox* window =
        open(tr("A new version of Quendral is available!"),
             tr("Quendral %1 is now available; you have %2. Would you like to download it now?")
                 .arg(qt(release.version), qt(currentVersion)));
    QPushButton* download = window->addButton(tr("Download"), QMessageBox::AcceptRole);
    QPushButton* skip = window->addButton(tr("Skip This Version"), QMessageBox::DestructiveRole);
    QPushButton* later = window->addButton(tr("Remind Me Later"), QMessageBox::RejectRole);
    window->setDefaultButton(download);
    // Pressing Escape clicks Remind Me Later, which the handler below maps to later.
    window->setEscapeButton(later);
    // One answer, however the window ends: a click, or closed some other way.
    auto answer = std::make_shared<std::function<void(Choice)>>(std::move(choose));
    auto reply = [answer](Choice choice) {
        if (auto pending = std::exchange(*answer, nullptr)) pending(choice);
    };
    QObject::connect(window, &QMessageBox::buttonClicked, window, [=](QAbstractButton* button) {
        // Any button other than Download or Skip, including the escape button, counts as later.
        reply(button == download ? Choice::download : button == skip ? Choice::skip : Choice::later);
    });
    // This has no context object, so it still fires as the box is destroyed. That covers a box
    // closed by a newer window or by this object's destructor.
    QObject::connect(window, &QObject::destroyed, [reply] { reply(Choice::later); });
    window->show();
}

void UpdateWindows::showDownloaded(const UpdateRelease& release, const std::filesystem::path& file) {
    QMessageBox* window =
        open(tr("Quendral %1 was downloaded.").arg(qt(release.version)),
             tr("The file is %1. Its size and checksum match the update feed. Quendral doesn't open or install "
                "it: install it the way you installed Quendral.")
                 .arg(qt(file.string())));
    if (showFile_) {
        QPushButton* show = window->addButton(tr("Show in Folder"), QMessageBox::ActionRole);
        // The path is captured by value, so the click still works after the caller's release and
        // file are gone.
        QObject::connect(show, &QPushButton::clicked, window, [this, file] { showFile_(file); });
    }
    window->addButton(QMessageBox::Ok);
    window->show();
}

void UpdateWindows::showFailure(const std::string& message) {
    // The whole message goes in the main text with no informative text. The icon set by open() is
    // then replaced with a warning.
    QMessageBox* window = open(qt(message), QString());
    window->setIcon(QMessageBox::Warning);
    window->setStandardButtons(QMessageBox::Ok);
    window->show();
}

}  // namespace quendral
