/*
 * Builds the Sync tab: a perfect-sync toggle with a note on its current meaning, a three-segment
 * picker of the safety level with a note giving that level's thresholds, and a button that opens
 * the sync log through the given callback. Clicks write the coordinator only when the value
 * differs, then refresh at once; the coordinator's perfect-sync and safety-level signals schedule
 * a refresh through the coalescer. refresh() shows the coordinator's values with the toggle's and
 * the button group's signals blocked.
 */
#include "app/settings/sync_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/settings/settings_form.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/texts.h"
#include "app/ui/wrapping_label.h"
#include "app/ui/tinted_label.h"

namespace quendral {
namespace {

// The level group's button ids are these values, so an id clicked casts straight back to a
// SafetyLevel.
int indexOf(SafetyLevel level) {
    return static_cast<int>(level);
}

}  // namespace

// The note describes the value being shown, so it changes with the toggle on every refresh.
QString SyncSettings::perfectSyncText(bool perfectSync) {
    return perfectSync ? ui::text("Each profile holds exactly the reference's bookmarks: what is added only there, on "
                                  "this computer or another device, is removed at the next sync.")
                       : ui::text("What you add only in a profile stays where it is. Extra copies of the reference's "
                                  "bookmarks can be removed from the menu.");
}

QString SyncSettings::levelText(SafetyLevel level) {
    switch (level) {
    case SafetyLevel::cautious:
        return ui::text("Asks before removing more than 10 items or 1 in 20 of them, and before moving or renaming "
                        "more than 25 or 3 in 20.");
    case SafetyLevel::standard:
        return ui::text("Asks before removing more than 20 items or 1 in 10 of them, and before moving or renaming "
                        "more than 50 or 1 in 4.");
    case SafetyLevel::relaxed:
        return ui::text("Asks before removing more than 100 items or 3 in 10 of them, and before moving or renaming "
                        "more than 200 or half of them.");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString SyncSettings::optionText(SafetyLevel level) {
    switch (level) {
    case SafetyLevel::cautious: return ui::text("Cautious");
    // The standard level is offered as "Normal".
    case SafetyLevel::standard: return ui::text("Normal");
    case SafetyLevel::relaxed: return ui::text("Relaxed");
    }
    return {};
}

SyncSettings::SyncSettings(SyncCoordinator& sync, std::function<void()> openLog, QWidget* parent)
    : QWidget(parent),
      sync_(sync),
      openLog_(std::move(openLog)),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("syncSettings"));
    // build() must come before refresh(), which dereferences every control pointer.
    build();
    auto schedule = [this] { refresh_->schedule(); };
    // With the coalescer as context, these connections end when it does.
    connect(&sync_, &SyncCoordinator::perfectSyncChanged, refresh_, schedule);
    connect(&sync_, &SyncCoordinator::safetyLevelChanged, refresh_, schedule);
    refresh();
}

void SyncSettings::build() {
    auto* column = SettingsForm::column(this);

    QVBoxLayout* perfect = SettingsForm::section(column, this);
    perfectSync_ =
        SettingsForm::toggle("Perfect sync: also remove what the reference doesn't have", "perfectSyncToggle", this);
    connect(perfectSync_, &QCheckBox::clicked, this, [this](bool on) {
        // An unchanged value is not written, so clicking the shown state costs the coordinator
        // nothing.
        if (on != sync_.perfectSync()) sync_.setPerfectSync(on);
        // Refreshing at once makes the toggle and note show what the coordinator now holds.
        refresh();
    });
    perfect->addWidget(perfectSync_);
    perfectSyncNote_ = ui::captionLabel({}, ui::ColorRole::secondary, "perfectSyncNote", this);
    perfect->addWidget(perfectSyncNote_);

    QVBoxLayout* brakes = SettingsForm::section(column, this);
    auto* picker = new QHBoxLayout;
    auto* label = new QLabel(this);
    ui::setPlainText(*label, ui::text("Safety brakes"));
    picker->addWidget(label);
    picker->addStretch(1);
    // A segmented control: three joined buttons, the chosen one in the
    // accent colour.
    auto* segmented = new QWidget(this);
    segmented->setObjectName(QStringLiteral("levelPicker"));
    // Zero spacing joins the buttons; the segment property rounds only the outer corners of the
    // first and last one.
    segmented->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); background: palette(button); color: palette(button-text);"
        " padding: 3px 12px; }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"
        "QPushButton:focus { border-color: palette(highlight); }"
        "QPushButton[segment=\"first\"] { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
        "QPushButton[segment=\"last\"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"));
    auto* segments = new QHBoxLayout(segmented);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    levels_ = new QButtonGroup(this);
    // Exclusive, so checking one level unchecks the others.
    levels_->setExclusive(true);
    for (SafetyLevel level : SafetyLevels::allCases) {
        auto* segment = new QPushButton(ui::buttonText(optionText(level)), segmented);
        // Each segment is named "level:" followed by its level's raw value.
        segment->setObjectName(QStringLiteral("level:") + QString::fromLatin1(SafetyLevels::rawValue(level)));
        segment->setCheckable(true);
        // A segment never becomes the default button that Enter presses.
        segment->setAutoDefault(false);
        // With a single level, one segment would be both first and last.
        if (level == SafetyLevels::allCases.front()) segment->setProperty("segment", QStringLiteral("first"));
        if (level == SafetyLevels::allCases.back()) segment->setProperty("segment", QStringLiteral("last"));
        levels_->addButton(segment, indexOf(level));
        segments->addWidget(segment);
    }
    connect(levels_, &QButtonGroup::idClicked, this, [this](int index) {
        auto level = static_cast<SafetyLevel>(index);
        // As with the toggle, a level equal to the coordinator's is not written.
        if (level != sync_.safetyLevel()) sync_.setSafetyLevel(level);
        refresh();
    });
    picker->addWidget(segmented);
    brakes->addLayout(picker);
    levelNote_ = ui::captionLabel({}, ui::ColorRole::secondary, "levelNote", this);
    brakes->addWidget(levelNote_);
    brakes->addWidget(ui::captionLabel(
        ui::text("A backup of the profile's bookmarks is saved before every change, whatever the level."),
        ui::ColorRole::secondary, "backupNote", this));

    QVBoxLayout* log = SettingsForm::section(column, this);
    auto* row = new QHBoxLayout;
    row->addWidget(ui::captionLabel(ui::text("What each sync did: to look back, or to export with a problem report."),
                                         ui::ColorRole::secondary, "logNote", this),
                   1, Qt::AlignVCenter);
    QPushButton* openLog = ui::pushButton("Sync Log…", "syncLogButton", this);
    connect(openLog, &QPushButton::clicked, this, [this] {
        // With no callback given, the button does nothing.
        if (openLog_) openLog_();
    });
    row->addWidget(openLog, 0, Qt::AlignVCenter);
    log->addLayout(row);
    column->addStretch(1);
}

void SyncSettings::refresh() {
    if (refresh_->flush()) return;
    // Showing the coordinator must never write it: each write asks for a sync.
    const QSignalBlocker blockPerfect(perfectSync_);
    const QSignalBlocker blockLevels(levels_);
    perfectSync_->setChecked(sync_.perfectSync());
    perfectSyncNote_->setText(perfectSyncText(sync_.perfectSync()));
    // Found by id, which equals the enum value; exclusivity clears the previous segment.
    levels_->button(indexOf(sync_.safetyLevel()))->setChecked(true);
    // The note follows the level just checked, describing its thresholds.
    levelNote_->setText(levelText(sync_.safetyLevel()));
}

}  // namespace quendral
