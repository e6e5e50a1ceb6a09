/*
 * Turns the model and its coordinator into a CleanupSettingsState, the plain values the tab draws:
 * which buttons are enabled, the progress, the list sections with their rows, and the texts. The
 * static rules of CleanupSettings are defined here too, so the state can be built and its rules
 * applied without any widget. Nothing here keeps state; each call reads the model afresh.
 */
#include "app/cleanup/cleanup_settings_state.h"

#include "app/cleanup/cleanup_settings.h"
#include "app/ui/texts.h"

namespace quendral {
namespace {

// A missing reference counts as not Safari.
bool isSafari(const std::optional<SyncReference>& reference) {
    return reference && reference->isSafari();
}

// Safari names the bar and the other bookmarks differently; the menu and mobile labels are the
// same for both. The empty return after the switch covers enum values outside the listed ones.
QString placeLabel(CleanupItem::Place place, bool safari) {
    switch (place) {
    case CleanupItem::Place::bar: return safari ? ui::text("Favorites") : ui::text("Bookmarks bar");
    case CleanupItem::Place::menu: return ui::text("Bookmarks Menu");
    case CleanupItem::Place::other: return safari ? ui::text("Bookmarks") : ui::text("Other bookmarks");
    case CleanupItem::Place::mobile: return ui::text("Mobile bookmarks");
    }
    return {};
}

CleanupSettingsState::Row row(const CleanupModel& cleanup, const CleanupItem& item, std::optional<QString> note,
                              bool checkable) {
    // A bookmark without a title shows its address instead; the tick comes from whether the
    // model's selection holds the item's id.
    return {
        .item = item,
        .title = ui::verbatim(item.title.empty() ? item.url : item.title),
        .location = CleanupSettings::locationText(item, cleanup.reference()),
        .note = std::move(note),
        .checkable = checkable,
        .checked = cleanup.selection().contains(item.id),
    };
}

// In each group the first item is noted as kept, and later mobile copies warn that removal reaches
// the phone; for a group [bar, mobile, other] the notes are "kept", the phone note, then none.
std::optional<QString> duplicateNote(const CleanupItem& item, bool first) {
    if (first) return ui::text("First saved: kept");
    if (item.place == CleanupItem::Place::mobile) return ui::text("On the phone too: removing it removes it there");
    return std::nullopt;
}

std::vector<CleanupSettingsState::Section> listSections(const CleanupModel& cleanup, bool checkable) {
    std::vector<CleanupSettingsState::Section> sections;
    if (!cleanup.duplicates().empty()) {
        long long copies = 0;
        std::vector<CleanupSettingsState::Row> rows;
        for (const CleanupModel::Group& group : cleanup.duplicates()) {
            // Counts the copies beyond the first of each group: groups of 3 and 2 give 2 + 1 = 3
            // copies. It is a long long to match the %lld format.
            copies += static_cast<long long>(group.size()) - 1;
            for (std::size_t index = 0; index < group.size(); ++index) {
                rows.push_back(row(cleanup, group[index], duplicateNote(group[index], index == 0), checkable));
            }
        }
        sections.push_back({CleanupSettingsState::Section::Kind::duplicates,
                            ui::text("Saved more than once (%lld copies)", {copies}), std::move(rows)});
    }
    // The broken links always follow the duplicates, in the model's order, each with its status
    // note.
    if (!cleanup.broken().empty()) {
        std::vector<CleanupSettingsState::Row> rows;
        for (const CleanupModel::BrokenLink& link : cleanup.broken()) {
            rows.push_back(row(cleanup, link.item, CleanupSettings::statusText(link.status), checkable));
        }
        auto count = static_cast<long long>(cleanup.broken().size());
        sections.push_back({CleanupSettingsState::Section::Kind::broken, ui::text("Links that don't work (%lld)", {count}),
                            std::move(rows)});
    }
    return sections;
}

}  // namespace

CleanupSettingsState CleanupSettingsState::of(const CleanupModel& cleanup) {
    const CleanupCoordinator& sync = cleanup.sync();
    bool hasReference = sync.reference().has_value();
    CleanupSettingsState state;
    // Find waits while reading or checking; Check Links waits only while reading, since during a
    // check apply hides it and shows the progress instead.
    state.findEnabled = !cleanup.isReading() && !cleanup.checking() && hasReference;
    state.checkLinksEnabled = !cleanup.isReading() && hasReference;
    if (const std::optional<CleanupModel::Checking>& checking = cleanup.checking()) {
        // The maximum is at least 1 so the bar never gets a 0-to-0 range, which would show it as
        // busy: 0 of 0 gives a range of 0 to 1 at value 0, while the count still says "0 of 0".
        state.progress = Progress{checking->done, std::max(checking->total, 1),
                                  ui::text("%lld of %lld", {checking->done, checking->total})};
    }
    state.showsSpinner = cleanup.isReading();
    state.showsNetworkNote = cleanup.networkSuspect();
    // Removal follows the coordinator's current reference, whereas the location labels follow the
    // reference the lists were built from.
    state.canRemove = CleanupSettings::canRemove(sync.reference());
    state.sections = listSections(cleanup, state.canRemove);
    state.emptyText = CleanupSettings::emptyText(cleanup);
    state.selectedCount = ui::text("%lld selected", {static_cast<long long>(cleanup.selection().size())});
    // Lists made for another reference than the chosen one are never removed from.
    state.removeEnabled = !cleanup.selection().empty() && !cleanup.isRemoving() && !sync.isBusy() &&
                          cleanup.reference() == sync.reference();
    if (cleanup.message()) state.message = ui::verbatim(*cleanup.message());
    return state;
}

bool CleanupSettings::canRemove(const std::optional<SyncReference>& coordinatorReference) {
    return !isSafari(coordinatorReference);
}

QString CleanupSettings::locationText(const CleanupItem& item, const std::optional<SyncReference>& listReference) {
    QString text = placeLabel(item.place, isSafari(listReference));
    // Folders follow the place outermost first, each after a single right-pointing angle quotation
    // mark, as in "Bookmarks bar › Daily › News".
    for (const std::string& folder : item.folders) text += QStringLiteral(" \u203A ") + ui::verbatim(folder);
    return text;
}

std::optional<QString> CleanupSettings::statusText(const LinkStatus& status) {
    switch (status.kind) {
    case LinkStatus::Kind::gone:
        // HTTP 410 means the page was removed for good; any other code in this kind gets the
        // general wording.
        return status.code == 410 ? ui::text("The site says the page was removed")
                                  : ui::text("The site says the page isn't there");
    case LinkStatus::Kind::siteNotFound: return ui::text("The site doesn't exist any more");
    case LinkStatus::Kind::cannotConnect: return ui::text("The site doesn't answer");
    case LinkStatus::Kind::works:
    case LinkStatus::Kind::uncertain: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> CleanupSettings::emptyText(const CleanupModel& cleanup) {
    // After a search that found nothing, the wording depends on whether links were also checked.
    // Before any search, without a reference, the user is asked to choose one; in every other case
    // there is no text, as with a search not yet run while a reference is set.
    if (cleanup.searched() && cleanup.duplicates().empty() && cleanup.broken().empty()) {
        return cleanup.linksChecked() ? ui::text("No duplicates, and every link works.")
                                      : ui::text("No bookmarks saved more than once.");
    }
    if (!cleanup.searched() && !cleanup.sync().reference()) return ui::text("Choose a reference first.");
    return std::nullopt;
}

bool CleanupSettings::searchesWhenShown(const CleanupModel& cleanup) {
    // The same as the Find button's rule without the reading test; find itself does nothing while
    // a read is under way.
    return cleanup.sync().reference().has_value() && !cleanup.checking();
}

QString CleanupSettings::removalTitle(const CleanupModel& cleanup) {
    return ui::text("Remove %lld bookmarks from the reference?",
                    {static_cast<long long>(cleanup.selection().size())});
}

}  // namespace quendral
