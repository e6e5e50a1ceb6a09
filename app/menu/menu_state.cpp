/*
 * Turns what a MenuSource reports into the MenuState the menu window shows, and holds the fixed
 * call sequence behind the check button. menuState() reads the source anew for each field and
 * picks each text by a fixed precedence. The helpers word the pause and last change lines in a
 * DateStyle's locale and zone.
 */
#include "app/menu/menu_state.h"

#include "app/ui/date_wording.h"
#include "app/coordination/history_text.h"
#include "app/ui/texts.h"

namespace quendral {

bool waitsForConfirmation(const MenuSource& source) {
    // Stops at the first target whose status is NeedsConfirmation; with no targets the answer is
    // false.
    for (const std::string& target : source.targets()) {
        if (source.state(target).status.as<SyncCoordinator::Status::NeedsConfirmation>() != nullptr) return true;
    }
    return false;
}

QString pauseLabel(Date pausedUntil, const DateStyle& style) {
    // distantFuture() stands for a pause until resumed, so it is worded without a time.
    if (pausedUntil == SyncCoordinator::distantFuture()) return ui::text("Paused until you resume");
    return ui::textWith("Paused until %@", {ui::DateWording::shortTime(pausedUntil, style.locale, style.zone)});
}

QString lastChangesLine(const SyncHistoryEntry& change, const DateStyle& style) {
    // The line wraps only between the items, each dot staying with the item before it.
    return ui::textWith("Last changes: %@",
                        {ui::DateWording::abbreviatedDateShortTime(change.lastDate, style.locale, style.zone)}) +
           QStringLiteral("\u00A0\u00B7 ") +
           QString::fromStdString(HistoryText::summaryText(change.summary, HistoryText::Wrapping::betweenItems));
}

MenuState menuState(const MenuSource& source, const std::optional<QString>& version, const DateStyle& style) {
    MenuState state;
    // A missing or empty version shows a question mark in its place.
    state.title = ui::textWith("Quendral %@", {version && !version->isEmpty() ? *version : QStringLiteral("?")});
    std::optional<Date> paused = source.pausedUntil();
    if (paused) {
        // An unfinished restore takes precedence over the pause date in the label.
        state.pauseLabel = source.restoreUnfinished() ? ui::text("Paused until you resume: a restore did not finish")
                                                      : pauseLabel(*paused, style);
    }
    if (std::optional<SyncHistoryEntry> change = source.lastChange()) state.lastChanges = lastChangesLine(*change, style);
    // Resume shows whenever pausedUntil() has a value, whatever the date.
    state.showsResume = paused.has_value();
    if (waitsForConfirmation(source)) {
        state.checkLabel = ui::text("Check Again");
        state.checkToolTip = ui::text("Check again, without writing");
    } else {
        state.checkLabel = ui::text("Sync now");
    }
    // Needs at least one target, a chosen reference and an idle coordinator; lacking any one
    // disables the button.
    state.checkEnabled = !source.targets().empty() && source.reference().has_value() && !source.isBusy();
    return state;
}

void checkAgain(MenuActions& actions) {
    // The four steps run in this order, none checking the previous one's outcome; the sync request
    // comes last, with reason "manual".
    actions.reloadSafari();
    actions.installNativeHosts();
    actions.pingAll();
    actions.requestSync("manual");
}

}  // namespace quendral
