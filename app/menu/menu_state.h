#pragma once

#include <optional>

#include <QString>

#include "app/menu/menu_model.h"
#include "app/ui/date_style.h"

namespace quendral {

// Everything the menu window shows, computed from what it reads.
struct MenuState {
    QString title;                      // "Quendral " and the version
    std::optional<QString> pauseLabel;  // only while paused; says so when a restore did not finish
    std::optional<QString> lastChanges; // only with an applied entry
    bool showsResume = false;           // paused: "Resume" in place of the check button and the pause menu
    QString checkLabel;
    QString checkToolTip;               // empty: none
    bool checkEnabled = false;

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// The state of the window; `version` is the application's short version,
// none when unknown.
MenuState menuState(const MenuSource& source, const std::optional<QString>& version, const DateStyle& style = {});

// Whether any target, in the targets' order, waits for confirmation.
bool waitsForConfirmation(const MenuSource& source);

// "Paused until you resume" for the distant future, else "Paused until "
// and the time alone, also for a time already past.
QString pauseLabel(Date pausedUntil, const DateStyle& style = {});

// "Last changes: ", the entry's last date, " · " and its summary's words;
// the line wraps only between the items.
QString lastChangesLine(const SyncHistoryEntry& change, const DateStyle& style = {});

// The check button's action: each step whatever the one before gave.
void checkAgain(MenuActions& actions);

}  // namespace quendral
