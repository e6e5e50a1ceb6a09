// The link records a run hands to the planner and rebuilds after writing,
// the links parked while a profile's folders lie elsewhere, and the state a
// renewed profile inherits.

#include <optional>
#include <utility>
#include <vector>

#include "core/model/bookmark_walk.h"
#include "core/running/sync_runner.h"

namespace quendral {
namespace {

const WrittenNode* findWritten(const SyncRunner::WrittenNodes& written, const std::string& id) {
    auto found = written.find(id);
    return found == written.end() ? nullptr : &found->second;
}

const SyncRunner::SentField* findSent(const SyncRunner::SentFields& sent, const std::string& id) {
    auto found = sent.find(id);
    return found == sent.end() ? nullptr : &found->second;
}

}  // namespace

SyncRunner::DesiredIndex SyncRunner::indexDesired(const SafariBookmarks& desired) {
    // The nodes are gathered first: a table sized once is never rebuilt.
    std::vector<const BookmarkNode*> tops{&desired.favoritesBar};
    if (desired.bookmarksMenu) tops.push_back(&*desired.bookmarksMenu);
    for (const BookmarkNode& item : desired.rootItems) tops.push_back(&item);
    std::vector<const BookmarkNode*> nodes;
    BookmarkWalk::trees(tops, [&](const BookmarkNode& node) { nodes.push_back(&node); });
    DesiredIndex index;
    index.reserve(nodes.size());
    for (const BookmarkNode* node : nodes) {
        DesiredItem item{node->title, std::nullopt};
        if (node->url) item.url = *node->url;
        index.insert_or_assign(node->id, item);
    }
    return index;
}

void SyncRunner::noteSentFields(SentFields& sent, const std::vector<ChromeOperation>& ran) {
    for (const ChromeOperation& operation : ran) {
        if (const auto* update = operation.as<ChromeOperation::Update>()) {
            sent.insert_or_assign(update->id, SentField{update->title.has_value(), update->url.has_value()});
        }
    }
}

LinkRecord SyncRunner::createdLinkRecord(const PendingCreation& pending, const std::string& id,
                                         const WrittenNode* written, const TreeIndex& index) {
    LinkRecord record;
    record.chromeID = id;
    record.safariTitle = pending.safariTitle;
    record.safariURL = pending.safariURL;
    if (written) {
        std::optional<std::string_view> url;
        if (written->url) {
            url = *written->url;
        } else if (pending.sentURL) {
            url = pending.sentURL->view();
        }
        record.setChromeTexts(written->title, url);
    } else {
        // What was sent already shares the reference's texts where they are alike.
        record.chromeTitle = pending.sentTitle;
        record.chromeURL = pending.sentURL;
    }
    if (written && written->dateAdded) {
        record.chromeDateAdded = written->dateAdded;
    } else if (const TreeIndex::Node* node = index.find(id)) {
        record.chromeDateAdded = node->dateAdded;
    }
    return record;
}

LinkRecord SyncRunner::existingLinkRecord(const std::string& id, std::string_view title,
                                          std::optional<std::string_view> url, const WrittenNodes& written,
                                          const SentFields& sent, const TreeIndex& index) {
    const TreeIndex::Node* node = index.find(id);
    const WrittenNode* wrote = findWritten(written, id);
    const SentField* fields = findSent(sent, id);
    // What the run sent is what the browser now holds; otherwise the node as
    // it was read is the truth, and the reply only fills in.
    bool titleSent = fields && fields->title;
    bool urlSent = fields && fields->url;
    LinkRecord record;
    record.chromeID = id;
    record.safariTitle = title;
    if (url) record.safariURL = *url;
    std::string_view chromeTitle;
    if (titleSent) {
        chromeTitle = wrote ? wrote->title : node ? node->title : std::string_view();
    } else {
        chromeTitle = node ? node->title : wrote ? wrote->title : std::string_view();
    }
    const std::optional<std::string>* nodeURL = node && node->url ? &node->url : nullptr;
    const std::optional<std::string>* wroteURL = wrote && wrote->url ? &wrote->url : nullptr;
    const std::optional<std::string>* chromeURL = urlSent ? (wroteURL ? wroteURL : nodeURL) : (nodeURL ? nodeURL : wroteURL);
    record.setChromeTexts(chromeTitle, chromeURL ? std::optional<std::string_view>(**chromeURL) : std::nullopt);
    if (node && node->dateAdded) {
        record.chromeDateAdded = node->dateAdded;
    } else if (wrote) {
        record.chromeDateAdded = wrote->dateAdded;
    }
    return record;
}

TextMap<LinkRecord> SyncRunner::makeLinkRecords(const SyncPlan& plan, const CreatedIDs& created,
                                                const WrittenNodes& written, const SentFields& sent,
                                                const TreeIndex& before, const TreeIndex& after,
                                                const DesiredIndex& desired) {
    // A created node's link comes from its creation, found by its client reference.
    SyncPlan::PendingIndex pendingByRef = plan.indexPending();
    auto linkFor = [&](const std::string& referenceID, const ChromeNodeRef& node) -> std::optional<LinkRecord> {
        const std::string* browserID = SyncPlan::resolvedID(node, created);
        if (!browserID || !after.contains(*browserID)) return std::nullopt;
        auto item = desired.find(referenceID);
        if (item == desired.end()) return std::nullopt;
        auto creation = node.isCreated() ? pendingByRef.find(node.value) : pendingByRef.end();
        if (creation != pendingByRef.end()) {
            return createdLinkRecord(*creation->second, *browserID, findWritten(written, *browserID), after);
        }
        return existingLinkRecord(*browserID, item->second.title, item->second.url, written, sent, before);
    };

    // The orphans that still stand, then the plan's links over them. Both
    // come in key order, so the two are merged in that order and every
    // entry goes to the map's end without a search; a link over an orphan of
    // its key keeps the orphan's spelling of the key, as an assignment would.
    TextMap<LinkRecord> links;
    CanonicalLess less;
    auto orphan = plan.orphanRecords.begin();
    auto standingOrphan = [&]() -> const LinkRecord* {
        return after.contains(orphan->second.chromeID) ? &orphan->second : nullptr;
    };
    for (const auto& [referenceID, node] : plan.links) {
        for (; orphan != plan.orphanRecords.end() && less(orphan->first, referenceID); ++orphan) {
            if (const LinkRecord* record = standingOrphan()) links.emplace_hint(links.end(), orphan->first, *record);
        }
        const std::string* key = &referenceID;
        const LinkRecord* sameKeyOrphan = nullptr;
        if (orphan != plan.orphanRecords.end() && !less(referenceID, orphan->first)) {
            if ((sameKeyOrphan = standingOrphan())) key = &orphan->first;
            ++orphan;
        }
        if (std::optional<LinkRecord> record = linkFor(referenceID, node)) {
            links.emplace_hint(links.end(), *key, std::move(*record));
        } else if (sameKeyOrphan) {
            links.emplace_hint(links.end(), *key, *sameKeyOrphan);
        }
    }
    for (; orphan != plan.orphanRecords.end(); ++orphan) {
        if (const LinkRecord* record = standingOrphan()) links.emplace_hint(links.end(), orphan->first, *record);
    }
    return links;
}

std::string SyncRunner::locationKey(const TargetFolders& folders) {
    return folders.syncsWithAccount ? "account" : "local";
}

bool SyncRunner::liesElsewhere(const TargetFolders& stored, const TargetFolders& current) {
    // The browser gives the account folders ids of their own; a flag that
    // flips on the same folders is no move.
    bool sameFolders = stored.bookmarksBar == current.bookmarksBar && stored.other == current.other;
    return locationKey(stored) != locationKey(current) && !sameFolders;
}

TextMap<LinkRecord> SyncRunner::linksForPlanning(const SyncState::Profile* stored, const TargetFolders& current) {
    if (!stored) return {};
    TextMap<LinkRecord> links = stored->links;
    if (const TextMap<LinkRecord>* parked = parkedLinksBack(*stored, current)) {
        for (const auto& [referenceID, record] : *parked) links.insert_or_assign(referenceID, record);
    }
    return links;
}

const TextMap<LinkRecord>* SyncRunner::parkedLinksBack(const SyncState::Profile& stored, const TargetFolders& current) {
    if (!stored.targets || !liesElsewhere(*stored.targets, current)) return nullptr;
    auto parked = stored.parkedLinks.find(locationKey(current));
    return parked == stored.parkedLinks.end() ? nullptr : &parked->second;
}

TextMap<TextMap<LinkRecord>> SyncRunner::parkLinks(const SyncState::Profile* stored, const TargetFolders& current) {
    TextMap<TextMap<LinkRecord>> parked;
    if (stored) parked = stored->parkedLinks;
    if (stored && stored->targets && liesElsewhere(*stored->targets, current)) {
        parked.insert_or_assign(locationKey(*stored->targets), stored->links);
    }
    parked.erase(locationKey(current));
    return parked;
}

void SyncRunner::inheritState(const std::string& from, const std::string& to) const {
    SyncState state = loadState();
    auto old = state.profiles.find(from);
    if (state.profiles.count(to) > 0 || old == state.profiles.end()) return;
    SyncState::Profile copy = old->second;
    copy.inherited = true;
    copy.inFlight.reset();
    copy.pendingAdoption = false;
    copy.approvedRemovals.clear();
    state.profiles.insert_or_assign(to, std::move(copy));
    saveState(state);
}

}  // namespace quendral
