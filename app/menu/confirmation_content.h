#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/menu/confirmation_actions.h"
#include "app/ui/color.h"
#include "app/ui/symbol.h"
#include "core/planning/sync_summary.h"
#include "core/running/confirmation_request.h"

namespace quendral {

// What a confirmation shows for a request, top to bottom.
struct ConfirmationContent {
    // A line of caption text.
    struct Line {
        std::string name;  // names its widget: "copiesLine"
        QString text;
        ui::ColorRole colour = ui::ColorRole::secondary;
        friend bool operator==(const Line&, const Line&) = default;
    };

    QString title;
    std::optional<ui::Symbol> symbol;  // left of the title
    ui::ColorRole titleColour = ui::ColorRole::primary;
    std::optional<QString> explanation;
    std::optional<QString> towardReference;  // only for changes made in the reference
    QString counts;
    std::vector<Line> lines;  // only counts of 1 or more, and the account warning
    QString mainButton;
    bool offersRemovingCopies = false;  // the second button

    friend bool operator==(const ConfirmationContent&, const ConfirmationContent&) = default;
};

ConfirmationContent confirmationContent(const ConfirmationRequest& request);

// "Nothing to change", or what a run would do: "%lld to add · %lld to update
// · %lld to move · %lld to remove", zeros included.
QString countsText(const SyncSummary& summary);

// The user's answer for `target`, given from the coordinator's current
// request: stores the consent and asks for a sync. Nothing happens when the
// target no longer waits for confirmation; false then.
bool confirm(ConfirmationActions& actions, const std::string& target, bool removingCopies);

}  // namespace quendral
