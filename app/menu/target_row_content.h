#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "app/ui/date_style.h"
#include "app/menu/sync_tree_model.h"
#include "app/ui/symbol.h"
#include "app/ui/two_way_icon.h"
#include "core/running/confirmation_request.h"
#include "platform/browser_app.h"

namespace quendral {

// What the row of one target shows: its header with the two-way and
// stop-keeping buttons, its status, counters and copies, and the two-way line.
struct TargetRowContent {
    // A symbol before a line of text.
    struct Label {
        ui::Symbol symbol;
        QString text;
        friend bool operator==(const Label&, const Label&) = default;
    };
    // A caption line in the secondary colour, named for its widget.
    struct Line {
        std::string name;
        QString text;
        friend bool operator==(const Line&, const Line&) = default;
    };

    BrowserApp app;
    QString title;
    QString detail;

    ui::TwoWayIcon::Look twoWayLook = ui::TwoWayIcon::Look::unavailable;
    QString twoWayToolTip;
    bool twoWaySelected = false;  // two-way sync is on for the row
    bool twoWayListed = false;    // the id is among the two-way targets as drawn

    // The status: a confirmation, a label, or nothing (waiting).
    std::optional<ConfirmationRequest> confirmation;
    std::optional<Label> statusLabel;
    std::optional<QString> syncedCounts;        // under "Synced at"
    std::optional<QString> standbyExplanation;  // with the "Use this Computer" button
    std::vector<Line> counterLines;
    std::optional<QString> copiesLine;          // with the "Remove the copies" button
    bool actionsEnabled = true;                 // "Use this Computer" and "Remove the copies": not while busy

    std::optional<Label> twoWayLabel;
    std::optional<QString> sentToReference;
    std::optional<QString> twoWayExplanation;

    friend bool operator==(const TargetRowContent&, const TargetRowContent&) = default;
};

// `explainedTwoWay`: the rows whose two-way explanation the user asked for.
TargetRowContent targetRowContent(const SyncTreeSource& source, const std::string& profileID,
                                  const std::set<std::string>& explainedTwoWay, const DateStyle& style = {});

// Why two-way sync cannot apply without a browser profile as the reference.
QString twoWayUnavailableText();

// The two-way button: with a browser-profile reference, turns two-way sync
// on or off (the opposite of `listed`, whether the id was a two-way target
// when the row was drawn); else shows or hides the row's explanation.
void toggleTwoWay(const SyncTreeSource& source, SyncTreeActions& actions, std::set<std::string>& explainedTwoWay,
                  const std::string& profileID, bool listed);

// "Remove the copies": consents to removing the target's extra copies, as
// many as it counts now, and asks for a sync; nothing when none are left.
void removeCopies(SyncTreeActions& actions, const std::string& profileID);

}  // namespace quendral
