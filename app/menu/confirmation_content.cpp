/*
 * Turns a confirmation request into what the confirmation shows, and carries out the user's
 * answer. confirmationContent() fills the heading by reason, then adds the toward-reference
 * caption, the summary counts, one line per count of 1 or more, the account warning and whether
 * the second button is offered. confirm() reads the target's state again through
 * ConfirmationActions, so the consent it stores matches the current request, not the one that was
 * drawn.
 */
#include "app/menu/confirmation_content.h"

#include "app/ui/texts.h"

namespace quendral {
namespace {

using Reason = ConfirmationRequest::Reason;
using ui::ColorRole;
using ui::Symbol;

// Every case sets the title and the main button. Only some cases set a symbol, an explanation or
// an orange title; the rest keep the struct's defaults of no symbol and the primary colour.
void addHeading(ConfirmationContent& content, Reason reason) {
    switch (reason) {
        case Reason::firstSync:
            content.title = ui::text("First sync with this profile");
            content.mainButton = ui::text("Start syncing this profile");
            return;
        case Reason::targetFoldersChanged:
            content.title = ui::text("The browser now keeps the bookmarks in other folders");
            content.symbol = Symbol::arrowLeftArrowRight;
            content.explanation = ui::text(
                "This happens after signing in to an account or out of it. Check before syncing into the new "
                "folders.");
            content.mainButton = ui::text("Confirm and sync into the new folders");
            return;
        case Reason::chromeContentChanged:
            content.title = ui::text("Most of Quendral's bookmarks are gone from this profile");
            content.symbol = Symbol::questionmarkFolder;
            content.explanation = ui::text(
                "This happens after signing in to another account, or after removing them in the browser. Check "
                "before copying the reference's bookmarks into these folders again.");
            content.mainButton = ui::text("Copy the reference's bookmarks again");
            return;
        case Reason::largeRemoval:
            content.title = ui::text("This sync removes many bookmarks");
            content.symbol = Symbol::exclamationmarkTriangle;
            content.titleColour = ColorRole::orange;
            content.mainButton = ui::text("Remove and sync");
            return;
        case Reason::largeChange:
            content.title = ui::text("This sync moves or renames many bookmarks");
            content.symbol = Symbol::arrowUpArrowDown;
            content.titleColour = ColorRole::orange;
            content.explanation =
                ui::text("Nothing is removed, but check that the changes in the reference are the ones you made.");
            content.mainButton = ui::text("Apply and sync");
            return;
        case Reason::twoWayStart:
            content.title = ui::text("Changes made in this profile will also reach the reference");
            content.symbol = Symbol::arrowUpArrowDown;
            content.explanation = ui::text(
                "From now on, what you add, rename, move or remove here also changes the reference. First the "
                "reference gets what this profile has and it doesn't.");
            content.mainButton = ui::text("Start two-way sync");
            return;
    }
}

// Counts of zero or less add nothing. For example, a count of 3 with the copies key adds a line
// named copiesLine, with 3 in place of %lld.
void addCount(ConfirmationContent& content, const char* name, int count, const char* key, ColorRole colour) {
    if (count >= 1) content.lines.push_back({name, ui::text(key, {count}), colour});
}

// Only the reasons that start (again) with the profile's own folders let the
// copies go at once.
bool startsWithTheFolders(Reason reason) {
    return reason == Reason::firstSync || reason == Reason::targetFoldersChanged ||
           reason == Reason::chromeContentChanged;
}

}  // namespace

ConfirmationContent confirmationContent(const ConfirmationRequest& request) {
    ConfirmationContent content;
    addHeading(content, request.reason);
    // Only requests whose changes go into the reference get this caption; otherwise it stays
    // empty.
    if (request.towardReference) {
        content.towardReference =
            ui::text("These changes are made in the reference, from what changed in this profile:");
    }
    // The counts text is always set, even when the summary is empty.
    content.counts = countsText(request.summary);
    // These calls run in the order the lines appear, top to bottom: the orange perfect-sync
    // warning first, then the secondary lines.
    addCount(content, "perfectSyncLine", request.chromeOnlyRemoved,
             "%lld of the items to remove exist only in this profile: perfect sync removes them", ColorRole::orange);
    addCount(content, "linkedLine", request.linkedExisting,
             "%lld items already in this profile are kept and linked, not recreated", ColorRole::secondary);
    addCount(content, "movedLine", request.movedFromOtherFolders,
             "%lld bookmarks already in this profile, in other folders, are moved where they are in the reference",
             ColorRole::secondary);
    addCount(content, "profileOnlyLine", request.chromeOnlyBookmarks,
             "%lld bookmarks only in this profile, left as they are", ColorRole::secondary);
    addCount(content, "copiesLine", request.chromeOnlyCopies,
             "%lld items in this profile are extra copies of the reference's bookmarks", ColorRole::secondary);
    // The account warning is left out for changes made toward the reference, since those changes
    // are not made in this profile.
    if (request.syncsWithAccount() && !request.towardReference) {
        content.lines.push_back(
            {"accountLine", ui::text("This profile syncs with an account: the changes also reach its other devices."),
             ColorRole::orange});
    }
    // For example, two extra copies on a first sync offer the second button, while the same copies
    // on a large removal do not.
    content.offersRemovingCopies = request.chromeOnlyCopies >= 1 && startsWithTheFolders(request.reason);
    return content;
}

QString countsText(const SyncSummary& summary) {
    // An empty summary gives the fixed text. Otherwise all four counts are shown, zeros included:
    // 3 added and 1 moved reads "3 to add · 0 to update · 1 to move · 0 to remove".
    if (summary.isEmpty()) return ui::text("Nothing to change");
    return ui::text("%lld to add · %lld to update · %lld to move · %lld to remove",
                {summary.added, summary.updated, summary.moved, summary.removed});
}

bool confirm(ConfirmationActions& actions, const std::string& target, bool removingCopies) {
    // The state is read again here, so a status that has moved on since the confirmation was drawn
    // is caught.
    SyncCoordinator::TargetState state = actions.state(target);
    const auto* waiting = state.status.as<SyncCoordinator::Status::NeedsConfirmation>();
    // Any other status means there is nothing to confirm, so no consent is stored and no sync is
    // requested.
    if (waiting == nullptr) return false;
    // The request as it stands now, which may differ from the one drawn.
    actions.storeConsent(target, SyncConsent::confirming(waiting->request, removingCopies));
    // The consent is stored first, so it is already in place when the sync is requested.
    actions.requestSync("confirmed by the user");
    return true;
}

}  // namespace quendral
