/*
 * Turns the coordinator's state for one target profile into a TargetRowContent value for the row
 * view, and carries out two of the row's buttons. targetRowContent fills the header from the
 * SyncTree helpers. addStatus then picks at most one status form from the state's variant. The
 * counter and copies lines follow, and addTwoWay sets the two-way button and line. The two-way
 * parts read the caller-owned explainedTwoWay set, which toggleTwoWay flips when the reference is
 * not a browser profile. removeCopies turns the current copy count into a consent and asks for a
 * sync.
 */
#include "app/menu/target_row_content.h"

#include <algorithm>

#include "app/coordination/history_text.h"
#include "app/menu/confirmation_content.h"
#include "app/menu/sync_tree.h"
#include "app/ui/date_wording.h"
#include "app/ui/texts.h"

namespace quendral {
namespace {

using Status = SyncCoordinator::Status;
using Label = TargetRowContent::Label;

// True only when a reference exists and its isSafari() check is false. With no reference at all
// the answer is false, so the two-way button shows as unavailable.
bool referenceIsProfile(const SyncTreeSource& source) {
    std::optional<SyncReference> reference = source.reference();
    return reference && !reference->isSafari();
}

// Gives the short time used in the "checked at", "Synced at" and "Sent to the reference at" texts,
// in the style's locale and zone.
QString time(Date date, const DateStyle& style) {
    return ui::DateWording::shortTime(date, style.locale, style.zone);
}

// Tests the status against each alternative in turn and fills only the fields of the one that
// matches. That is either the confirmation, or the status label with its extras. A status matching
// none of these leaves confirmation and statusLabel both empty, and the view then shows the header
// with nothing under it.
void addStatus(TargetRowContent& content, const SyncTreeSource& source, const std::string& id, const Status& status,
               const DateStyle& style) {
    if (const auto* waiting = status.as<Status::NeedsConfirmation>()) {
        content.confirmation = waiting->request;
    } else if (const auto* upToDate = status.as<Status::UpToDate>()) {
        content.statusLabel = Label{ui::Symbol::checkmarkCircle,
                                    ui::textWith("Up to date · checked at %@", {time(upToDate->date, style)})};
    } else if (const auto* synced = status.as<Status::Synced>()) {
        content.statusLabel =
            Label{ui::Symbol::checkmarkCircleFill, ui::textWith("Synced at %@", {time(synced->date, style)})};
        // Only the Synced case sets syncedCounts, so the counts line goes away as soon as the
        // status changes kind.
        content.syncedCounts = countsText(synced->summary);
    } else if (const auto* failed = status.as<Status::Failed>()) {
        content.statusLabel = Label{ui::Symbol::exclamationmarkTriangle, ui::verbatim(failed->message)};
    } else if (const auto* outdated = status.as<Status::ExtensionOutdated>()) {
        content.statusLabel =
            Label{ui::Symbol::arrowClockwise,
                  ui::textWith("The Quendral extension in this profile is version %@: reload it from the browser's "
                               "Extensions page to update it",
                               {ui::verbatim(outdated->version)})};
    } else if (const auto* standby = status.as<Status::Standby>()) {
        content.statusLabel =
            Label{ui::Symbol::laptopcomputer,
                  ui::textWith("Another computer writes these bookmarks: %@", {ui::verbatim(standby->writer)})};
        // Set only with the standby label; the view places the "Use this Computer" button under
        // this text.
        content.standbyExplanation = ui::text(
            "Only one computer per account writes, so nothing arrives twice. Use this computer if you no longer use "
            "the other one.");
    } else if (status.as<Status::Offline>()) {
        // The text names the app that owns the profile, from SyncTree::profileApp, so the user
        // knows which browser to open.
        content.statusLabel =
            Label{ui::Symbol::moonZzz, ui::textWith("Not connected: open %@ with this profile",
                                                    {ui::verbatim(SyncTree::profileApp(source, id).name)})};
    } else if (status.as<Status::Syncing>()) {
        content.statusLabel = Label{ui::Symbol::arrowTriangle2Circlepath, ui::text("Syncing…")};
    }
}

// Gives the button one of three looks: unavailable without a profile reference, on when isTwoWay
// holds, off otherwise. twoWayListed comes from the list of two-way targets, while twoWaySelected
// comes from isTwoWay. The click reports the first and the checked state follows the second.
void addTwoWay(TargetRowContent& content, const SyncTreeSource& source, const std::string& id,
               const SyncCoordinator::TargetState& state, const std::set<std::string>& explainedTwoWay,
               const DateStyle& style) {
    std::vector<std::string> listed = source.twoWayTargets();
    content.twoWayListed = std::find(listed.begin(), listed.end(), id) != listed.end();
    content.twoWaySelected = source.isTwoWay(id);
    if (!referenceIsProfile(source)) {
        content.twoWayLook = ui::TwoWayIcon::Look::unavailable;
        content.twoWayToolTip = twoWayUnavailableText();
    } else if (content.twoWaySelected) {
        content.twoWayLook = ui::TwoWayIcon::Look::on;
        content.twoWayToolTip = ui::text("Changes made in this profile also reach the reference. Click to stop");
    } else {
        content.twoWayLook = ui::TwoWayIcon::Look::off;
        content.twoWayToolTip = ui::text("Also take the changes made in this profile to the reference");
    }

    if (content.twoWaySelected) {
        content.twoWayLabel =
            Label{ui::Symbol::arrowUpArrowDown, ui::text("Two-way: changes made here also reach the reference")};
        // The sent line needs two-way to be on and a recorded sending; its summary text comes from
        // HistoryText.
        if (state.sentToReference) {
            content.sentToReference =
                ui::textWith("Sent to the reference at %@: %@",
                             {time(state.sentToReference->date, style),
                              QString::fromStdString(HistoryText::summaryText(state.sentToReference->summary))});
        }
    } else if (!referenceIsProfile(source) && explainedTwoWay.contains(id)) {
        // Reached only when two-way is off, the reference is not a profile, and toggleTwoWay has
        // put the id in the set.
        content.twoWayExplanation = twoWayUnavailableText();
    }
}

}  // namespace

QString twoWayUnavailableText() {
    return ui::text(
        "Two-way sync works when the reference is Chrome or another browser with the Quendral extension: Quendral "
        "can't write to Safari's bookmarks yet");
}

TargetRowContent targetRowContent(const SyncTreeSource& source, const std::string& profileID,
                                  const std::set<std::string>& explainedTwoWay, const DateStyle& style) {
    TargetRowContent content;
    content.app = SyncTree::profileApp(source, profileID);
    content.title = SyncTree::profileTitle(source, profileID);
    content.detail = SyncTree::profileDetail(source, profileID);
    SyncCoordinator::TargetState state = source.state(profileID);
    addStatus(content, source, profileID, state.status, style);
    // False while the source is busy, which disables "Use this Computer" and "Remove the copies"
    // in the view.
    content.actionsEnabled = !source.isBusy();
    // A counter line is added only for a count of one or more; each carries the object name the
    // view gives its caption.
    if (state.keptForNewContent >= 1) {
        content.counterLines.push_back(
            {"keptFoldersLine",
             ui::text("%lld folders deleted in the reference were kept here, because something new arrived in them "
                      "during the sync",
                      {state.keptForNewContent})});
    }
    if (state.unsyncableBookmarks >= 1) {
        content.counterLines.push_back(
            {"unsyncableLine", ui::text("%lld bookmarks of the reference have no valid address and are left out",
                                        {state.unsyncableBookmarks})});
    }
    // A confirmation offers its own way to remove the copies.
    if (state.chromeOnlyCopies >= 1 && !content.confirmation) {
        content.copiesLine = ui::text("%lld items in this profile are extra copies of the reference's bookmarks",
                                      {state.chromeOnlyCopies});
    }
    addTwoWay(content, source, profileID, state, explainedTwoWay, style);
    return content;
}

void toggleTwoWay(const SyncTreeSource& source, SyncTreeActions& actions, std::set<std::string>& explainedTwoWay,
                  const std::string& profileID, bool listed) {
    // With a profile reference, the click asks for the opposite of what the row showed, and the
    // explanation set is left alone.
    if (referenceIsProfile(source)) {
        actions.setTwoWay(!listed, profileID);
        return;
    }
    // erase returns 0 when the id is absent, and then insert adds it. So clicks alternate between
    // showing and hiding the explanation.
    if (!explainedTwoWay.erase(profileID)) explainedTwoWay.insert(profileID);
}

void removeCopies(SyncTreeActions& actions, const std::string& profileID) {
    // Reads the count again at click time rather than from the drawn row. For example, 3 copies
    // give a consent for up to 3 removals. A count of 0 or less stores nothing and requests no
    // sync.
    int copies = actions.state(profileID).chromeOnlyCopies;
    if (copies <= 0) return;
    SyncConsent consent;
    consent.removalsUpTo = copies;
    consent.removeCopies = true;
    actions.storeConsent(profileID, consent);
    actions.requestSync("remove copies");
}

}  // namespace quendral
