/*
 * Builds the General tab's three sections (opening at login, updates, and the interval of the
 * missed-changes check) and keeps each control showing the application model. A click writes the
 * model and then refreshes at once, while the model's login-item and interval signals only
 * schedule a refresh through the coalescer. refresh() reads every value back with the controls'
 * signals blocked, so redrawing never writes the model. Each showing of the tab asks for the login
 * item's status again and then refreshes, because the updater's switches send no signal.
 */
#include "app/settings/general_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/settings/settings_form.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/texts.h"
#include "app/ui/window_activation.h"
#include "app/ui/workspace.h"
#include "app/ui/wrapping_label.h"
#include "app/ui/tinted_label.h"
#include "core/model/bridge.h"

namespace quendral {

GeneralSettings::GeneralSettings(AppModel& model, ui::Workspace& workspace, ui::WindowActivation& activation,
                                 QWidget* parent)
    : QWidget(parent),
      model_(model),
      workspace_(workspace),
      activation_(activation),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("generalSettings"));
    // build() must come before refresh(): the control pointers start null and refresh()
    // dereferences them all.
    build();
    auto schedule = [this] { refresh_->schedule(); };
    // The coalescer is the context of these connections, so they end when it does; model changes
    // only schedule, they never redraw directly.
    connect(&model_, &AppModel::loginItemStatusChanged, refresh_, schedule);
    connect(&model_, &AppModel::loginItemErrorChanged, refresh_, schedule);
    connect(&model_, &AppModel::checkIntervalChanged, refresh_, schedule);
    // The controls show the model from construction, not only after the first signal.
    refresh();
}

void GeneralSettings::build() {
    auto* column = SettingsForm::column(this);

    // Opening at login.
    QVBoxLayout* login = SettingsForm::section(column, this);
    opensAtLogin_ = SettingsForm::toggle("Open Quendral at login", "opensAtLoginToggle", this);
    connect(opensAtLogin_, &QCheckBox::clicked, this, [this](bool opens) {
        // Refreshing right after the write makes the toggle show what the model holds, not just
        // what was clicked.
        model_.setOpensAtLogin(opens);
        refresh();
    });
    login->addWidget(opensAtLogin_);
    // Visible only while the login item's status is requiresApproval; refresh() decides.
    approvalHint_ = new QWidget(this);
    approvalHint_->setObjectName(QStringLiteral("approvalHint"));
    auto* hint = new QHBoxLayout(approvalHint_);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->addWidget(ui::captionLabel(ui::text("macOS is waiting for your approval in Login Items."),
                                          ui::ColorRole::orange, "approvalText", approvalHint_),
                    1, Qt::AlignVCenter);
    QPushButton* openLoginItems = ui::pushButton("Open Login Items", "openLoginItemsButton", approvalHint_);
    // The desktop's login items are the autostart entries: show ours.
    connect(openLoginItems, &QPushButton::clicked, this, [this] {
        // The path is the model's config directory, then autostart, then the bundle identifier
        // with .desktop appended.
        workspace_.showInFileManager(model_.paths().config / "autostart" /
                                     (std::string(Bridge::appBundleIdentifier) + ".desktop"));
    });
    hint->addWidget(openLoginItems, 0, Qt::AlignVCenter);
    login->addWidget(approvalHint_);
    // Starts empty and hidden until refresh() finds a login error.
    loginError_ = ui::captionLabel({}, ui::ColorRole::orange, "loginError", this);
    login->addWidget(loginError_);

    // Updates.
    QVBoxLayout* updates = SettingsForm::section(column, this);
    checksForUpdates_ = SettingsForm::toggle("Check for updates automatically", "checksForUpdatesToggle", this);
    connect(checksForUpdates_, &QCheckBox::clicked, this, [this](bool checks) {
        model_.setAutomaticallyChecksForUpdates(checks);
        refresh();
    });
    updates->addWidget(checksForUpdates_);
    downloadsUpdates_ = SettingsForm::toggle("Install updates automatically", "downloadsUpdatesToggle", this);
    // This toggle is disabled whenever automatic checks are off; refresh() keeps its checked state
    // from the model regardless.
    connect(downloadsUpdates_, &QCheckBox::clicked, this, [this](bool downloads) {
        model_.setAutomaticallyDownloadsUpdates(downloads);
        refresh();
    });
    updates->addWidget(downloadsUpdates_);
    QPushButton* checkNow = ui::pushButton("Check for Updates…", "checkForUpdatesButton", this);
    connect(checkNow, &QPushButton::clicked, this, [this] {
        // The settings window is activated first, then the model is asked to check.
        activation_.activate(*window());
        model_.checkForUpdates();
    });
    updates->addWidget(checkNow, 0, Qt::AlignLeft);

    // The periodic check for missed changes.
    QVBoxLayout* check = SettingsForm::section(column, this);
    auto* picker = new QHBoxLayout;
    auto* label = new QLabel(this);
    ui::setPlainText(*label, ui::text("Check for missed changes"));
    picker->addWidget(label);
    picker->addStretch(1);
    interval_ = new QComboBox(this);
    interval_->setObjectName(QStringLiteral("intervalPicker"));
    label->setBuddy(interval_);
    // Each item's data is its minutes, so the second item reads "Every 15 minutes" with data 15;
    // refresh() finds the current item by that data, not by position.
    for (int minutes : checkIntervals) interval_->addItem(ui::text("Every %lld minutes", {minutes}), minutes);
    // Only the user's choice reaches the model; refreshes set it silently.
    connect(interval_, &QComboBox::activated, this, [this](int index) {
        int minutes = interval_->itemData(index).toInt();
        // Choosing the interval already in the model writes nothing, so no change signal follows.
        if (minutes != model_.checkInterval()) model_.setCheckInterval(minutes);
    });
    picker->addWidget(interval_);
    check->addLayout(picker);
    check->addWidget(ui::captionLabel(ui::text("The reference's changes arrive right away. This check catches "
                                                    "what was missed, for example while a browser was closed."),
                                           ui::ColorRole::secondary, "intervalNote", this));
    column->addStretch(1);
}

void GeneralSettings::refresh() {
    if (refresh_->flush()) return;
    // Showing the model must never write it.
    const QSignalBlocker blockLogin(opensAtLogin_);
    const QSignalBlocker blockChecks(checksForUpdates_);
    const QSignalBlocker blockDownloads(downloadsUpdates_);
    const QSignalBlocker blockInterval(interval_);

    opensAtLogin_->setChecked(model_.opensAtLogin());
    // The hint row holds both the message and the button that opens the autostart folder, so they
    // show and hide together.
    approvalHint_->setVisible(model_.loginItemStatus() == LoginItem::Status::requiresApproval);
    const std::optional<std::string>& error = model_.loginItemError();
    loginError_->setVisible(error.has_value());
    loginError_->setText(error ? ui::verbatim(*error) : QString());

    const bool checks = model_.automaticallyChecksForUpdates();
    checksForUpdates_->setChecked(checks);
    // Off while nothing is checked, keeping its value for when it is.
    downloadsUpdates_->setChecked(model_.automaticallyDownloadsUpdates());
    downloadsUpdates_->setEnabled(checks);

    // findData gives -1 for a minutes value outside checkIntervals, and index -1 leaves the picker
    // with nothing chosen.
    interval_->setCurrentIndex(interval_->findData(model_.checkInterval()));
}

void GeneralSettings::refreshLoginItemStatus() {
    model_.refreshLoginItemStatus();
}

void GeneralSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The status is asked for before refresh() so the refresh reads the newest status the model
    // has.
    refreshLoginItemStatus();
    // The updater tells nobody when its switches change.
    refresh();
}

}  // namespace quendral
