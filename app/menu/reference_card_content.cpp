/*
 * Derives the reference card's content from a SyncTreeSource: the app and title standing for the
 * reference, the detail line, the branch, whether Safari access is asked for, and an optional
 * status line. Everything hinges on source.reference(). With none, the card asks for a choice.
 * With Safari, it describes Safari's reading state. Otherwise it borrows the profile's title and
 * detail from SyncTree.
 */
#include "app/menu/reference_card_content.h"

#include "app/menu/sync_tree.h"
#include "app/ui/texts.h"

namespace quendral {
namespace {

using ReferenceKind = SyncCoordinator::ReferenceStatus::Kind;
using SafariKind = AppModel::SafariStatus::Kind;

// ready flows; needsSafari and failed ask for attention; notChosen and offline stay idle. The
// return after the switch covers a value outside the enum.
SyncTreeBranch cardBranch(ReferenceKind status) {
    switch (status) {
        case ReferenceKind::ready: return SyncTreeBranch::flowing;
        case ReferenceKind::needsSafari:
        case ReferenceKind::failed: return SyncTreeBranch::attention;
        case ReferenceKind::notChosen:
        case ReferenceKind::offline: return SyncTreeBranch::idle;
    }
    return SyncTreeBranch::idle;
}

QString safariDetail(const AppModel::SafariStatus& safari) {
    switch (safari.kind) {
        case SafariKind::loaded:
            // A loaded Safari shows its counts after "Reference · ", e.g. 512 bookmarks in 40
            // folders.
            return ui::text("Reference") + QStringLiteral(" · ") +
                   ui::text("%lld bookmarks in %lld folders", {safari.stats.bookmarks, safari.stats.folders});
        case SafariKind::failed: return ui::verbatim(safari.message);
        case SafariKind::checking: return ui::text("Reading Safari bookmarks…");
        case SafariKind::needsFullDiskAccess: return ui::text("Not allowed to read its bookmarks file");
    }
    return {};
}

}  // namespace

// Three cases in order: no reference, Safari, otherwise a profile reference whose title SyncTree
// words.
QString referenceTitle(const SyncTreeSource& source) {
    std::optional<SyncReference> reference = source.reference();
    if (!reference) return ui::text("Reference");
    if (reference->isSafari()) return QStringLiteral("Safari");
    return SyncTree::profileTitle(source, *reference->profileID());
}

QString referenceDetail(const SyncTreeSource& source) {
    std::optional<SyncReference> reference = source.reference();
    // With no reference chosen, the detail invites the choice instead of describing a browser.
    if (!reference) return ui::text("Choose the browser the others are kept equal to.");
    if (reference->isSafari()) return safariDetail(source.safari());
    return ui::text("Reference") + QStringLiteral(" · ") + SyncTree::profileDetail(source, *reference->profileID());
}

QString safariAccessExplanation() {
    return ui::text(
        "Quendral may not read Safari's bookmarks file, Library/Safari/Bookmarks.plist in your home folder. Make "
        "it readable for your user: Quendral notices it by itself.");
}

QString safariAccessButton() {
    return ui::text("Show the File's Folder");
}

ReferenceCardContent referenceCardContent(const SyncTreeSource& source) {
    ReferenceCardContent content;
    SyncCoordinator::ReferenceStatus status = source.referenceStatus();
    std::optional<SyncReference> reference = source.reference();
    content.branch = cardBranch(status.kind);
    content.app = SyncTree::referenceApp(source);
    content.title = referenceTitle(source);
    content.detail = referenceDetail(source);
    // Asked only when Safari is the reference and its status is needsFullDiskAccess; other Safari
    // states show only their detail line.
    content.asksForSafariAccess =
        reference && reference->isSafari() && source.safari().kind == SafariKind::needsFullDiskAccess;
    // Offline names the reference profile's browser, so the user knows which app to open. failed
    // repeats the coordinator's message. Every other kind has no status line.
    if (status.kind == ReferenceKind::offline) {
        content.statusLine = {
            ui::Symbol::moonZzz,
            ui::textWith("The reference profile isn't connected: open %@ with that profile",
                         {ui::verbatim(SyncTree::profileApp(source, SyncTree::referenceProfileID(source)).name)})};
    } else if (status.kind == ReferenceKind::failed) {
        content.statusLine = {ui::Symbol::exclamationmarkTriangle, ui::verbatim(status.message)};
    }
    return content;
}

}  // namespace quendral
