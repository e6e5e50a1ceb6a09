// The first sync step: it only watches the coordinator work through the
// committed targets, and shows a target's confirmation in place.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/setup/setup_view.h"
#include "app/ui/browser_icon.h"
#include "app/ui/font_role.h"
#include "app/ui/symbol_label.h"
#include "app/ui/texts.h"
#include "app/ui/wrapping_label.h"

namespace quendral {

// Builds the first-sync step of the setup flow from the coordinator's current state. targetStatus
// and referenceLine turn coordinator statuses into plain display descriptions. firstSyncStep lays
// out a title and explanation, an optional reference line, one targetRow per entry of
// source_.targets() and, outside the settings, an open-at-login box. Each targetRow pairs the
// browser icon with the profile label and the widget statusContent picks for that target's status.
// Widgets read the state once when built and are not updated here.
SetupView::TargetStatus SetupView::targetStatus(const SyncCoordinator::Status& status) {
    using Status = SyncCoordinator::Status;
    using Kind = TargetStatus::Kind;
    // A confirmation carries no symbol or text, because statusContent asks the confirmation_
    // factory for a widget instead.
    if (status.as<Status::NeedsConfirmation>()) return {Kind::confirmation, std::nullopt, {}};
    // UpToDate and Synced share one message and are the only statuses given a symbol, so only they
    // get a SymbolLabel in statusContent.
    if (status.as<Status::UpToDate>() || status.as<Status::Synced>()) {
        return {Kind::symbolText, ui::Symbol::checkmarkCircleFill,
                ui::text("Equal to the reference. From now on, its changes arrive within seconds.")};
    }
    if (status.as<Status::Offline>()) {
        return {Kind::text, std::nullopt, ui::text("Not connected: open the browser with this profile.")};
    }
    // The failure message is shown verbatim, without going through ui::text.
    if (const auto* failed = status.as<Status::Failed>())
        return {Kind::text, std::nullopt, ui::verbatim(failed->message)};
    // The installed version goes into the %@ placeholder verbatim.
    if (const auto* outdated = status.as<Status::ExtensionOutdated>()) {
        return {Kind::text, std::nullopt,
                ui::textWith("The Quendral extension in this profile is version %@: reload it from the browser's "
                             "Extensions page to update it",
                             {ui::verbatim(outdated->version)})};
    }
    if (const auto* standby = status.as<Status::Standby>()) {
        return {Kind::text, std::nullopt,
                ui::textWith("Another computer writes these bookmarks: %@", {ui::verbatim(standby->writer)})};
    }
    // Waiting or syncing.
    return {Kind::text, std::nullopt, ui::text("Comparing with the reference…")};
}

// Gives no line for notChosen and ready, so firstSyncStep adds nothing for them; each other kind
// gets a symbol and a text, and a failure shows its message verbatim.
std::optional<SetupView::ReferenceLine> SetupView::referenceLine(const SyncCoordinator::ReferenceStatus& status) {
    using Kind = SyncCoordinator::ReferenceStatus::Kind;
    switch (status.kind) {
    case Kind::notChosen:
    case Kind::ready:
        return std::nullopt;
    case Kind::needsSafari:
        return ReferenceLine{ui::Symbol::lock, ui::text("Waiting for Safari's bookmarks")};
    case Kind::offline:
        return ReferenceLine{ui::Symbol::moonZzz,
                             ui::text("The reference profile isn't connected: open its browser with that profile")};
    case Kind::failed:
        return ReferenceLine{ui::Symbol::exclamationmarkTriangle, ui::verbatim(status.message)};
    }
    // Handles a kind value that no case lists, treating it like the kinds that need no line.
    return std::nullopt;
}

QWidget* SetupView::firstSyncStep() {
    auto* step = new QWidget;
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(stepTitle("First sync"));
    column->addWidget(explanation(
        ui::text("For each browser, Quendral shows what it would do and waits for you. Existing bookmarks equal to "
                 "the reference's are kept and linked, not copied again.")));
    // The line exists only when referenceLine returns one; the object name lets it be found by
    // name.
    if (std::optional<ReferenceLine> line = referenceLine(source_.referenceStatus())) {
        auto* label = new ui::SymbolLabel(line->symbol, line->text, step);
        label->setObjectName(QStringLiteral("referenceLine"));
        column->addWidget(label);
    }
    // Each row is built from the target's status at this moment, in the order source_.targets()
    // gives.
    for (const std::string& profileID : source_.targets()) column->addWidget(targetRow(profileID));
    // The login box is left out when the flow runs inside the settings.
    if (!state_.inSettings) {
        auto* login = new QCheckBox(ui::text("Open Quendral at login"), step);
        login->setObjectName(QStringLiteral("openAtLogin"));
        login->setChecked(source_.opensAtLogin());
        // A toggle goes straight to actions_; the box starts from source_.opensAtLogin() and is
        // not re-read afterwards.
        connect(login, &QCheckBox::toggled, this, [this](bool on) { actions_.setOpensAtLogin(on); });
        column->addWidget(login);
    }
    return step;
}

QWidget* SetupView::targetRow(const std::string& profileID) {
    auto* row = new QWidget;
    // The name is "target-" followed by the profile ID, e.g. "target-abc" for profile "abc".
    row->setObjectName(QString::fromStdString("target-" + profileID));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The 28-pixel icon is top-aligned so it stays beside the profile label when the status below
    // wraps onto more lines.
    layout->addWidget(new ui::BrowserIcon(environment_.browserIcons, state_.browserApp(profileID), 28, row), 0,
                      Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* label = new ui::WrappingLabel(state_.profileLabel(profileID), row);
    label->setObjectName(QStringLiteral("profileLabel"));
    label->setFont(ui::font(ui::FontRole::headline, font()));
    column->addWidget(label);
    column->addWidget(statusContent(profileID));
    // Stretch 1 gives the label and status column all the width left after the icon.
    layout->addLayout(column, 1);
    return row;
}

QWidget* SetupView::statusContent(const std::string& profileID) {
    const SyncCoordinator::Status status = source_.state(profileID).status;
    const TargetStatus content = targetStatus(status);
    QWidget* widget = nullptr;
    // Without a confirmation_ callback, a confirmation status falls to the last branch and shows
    // an empty WrappingLabel.
    if (content.kind == TargetStatus::Kind::confirmation && confirmation_) {
        // as<NeedsConfirmation>() is not null here, because targetStatus returns
        // Kind::confirmation only for that status.
        widget = confirmation_(status.as<SyncCoordinator::Status::NeedsConfirmation>()->request, profileID);
    } else if (content.symbol) {
        auto* label = new ui::SymbolLabel(*content.symbol, content.text);
        label->setTint({ui::ColorRole::secondary, 1.0});
        widget = label;
    } else {
        auto* label = new ui::WrappingLabel(content.text);
        label->setTint({ui::ColorRole::secondary, 1.0});
        widget = label;
    }
    // A confirmation_ callback that returns null still leaves an empty widget, so every row has a
    // child named "status".
    if (widget == nullptr) widget = new QWidget;
    widget->setObjectName(QStringLiteral("status"));
    // Only text statuses get the callout font; the confirmation widget keeps its own.
    if (content.kind != TargetStatus::Kind::confirmation) widget->setFont(ui::font(ui::FontRole::callout, font()));
    return widget;
}

}  // namespace quendral
