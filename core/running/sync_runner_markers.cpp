// The writer markers of a profile that syncs with an account: one computer
// writes it, the others stand by, so that two references never fight.

#include "core/running/sync_runner.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

ChromeOperation removal(const WriterMarker& marker) {
    return ChromeOperation::remove(marker.nodeID, true);
}

}  // namespace

std::vector<WriterMarker> SyncRunner::writerMarkers(const BookmarkNode& other, bool syncsWithAccount) const {
    if (!thisMac || !syncsWithAccount) return {};
    return WriterMarker::markers(other);
}

SyncRunner::Claim SyncRunner::claimOrYield(std::vector<WriterMarker> markers, const SyncConsent& consent,
                                           ChromeProfileClient& client) const {
    if (!thisMac || markers.empty() || markers.front().macID == thisMac->id) return {std::nullopt, std::move(markers)};
    if (!consent.takeOver) {
        std::vector<ChromeOperation> own;
        for (const WriterMarker& marker : markers) {
            if (marker.macID == thisMac->id) own.push_back(removal(marker));
        }
        applyNow(own, client);
        std::string writer = markers.front().name;
        return {std::move(writer), std::move(markers)};
    }
    WriterMarker& first = markers.front();
    applyNow({ChromeOperation::update(first.nodeID, WriterMarker::title(*thisMac), std::nullopt)}, client);
    // The retitled folder keeps its place in the order: its date stays.
    first = WriterMarker{first.nodeID, thisMac->id, thisMac->name, first.dateAdded};
    return {std::nullopt, std::move(markers)};
}

void SyncRunner::maintainWriterMarker(const std::vector<WriterMarker>& markers,
                                      const std::optional<std::string>& watchedRoot,
                                      ChromeProfileClient& client) const {
    if (!thisMac || !watchedRoot) return;
    std::string title = WriterMarker::title(*thisMac);
    if (markers.empty()) {
        // The run's writes moved things: count the root's children afresh.
        ChromeBookmarks tree = client.getTree();
        std::size_t count = 0;
        for (const ChromeBookmarks::Root& root : tree.roots) {
            if (root.folder.id == *watchedRoot) {
                count = root.folder.children.size();
                break;
            }
        }
        applyNow({ChromeOperation::create(writerMarkerRef, ChromeNodeRef::existing(*watchedRoot),
                                          static_cast<int>(count), title)},
                 client);
        return;
    }
    std::vector<ChromeOperation> operations;
    // Only the name can change: the first marker is this computer's here.
    if (!text::canonicallyEqual(markers.front().name, thisMac->name)) {
        operations.push_back(ChromeOperation::update(markers.front().nodeID, title, std::nullopt));
    }
    for (std::size_t i = 1; i < markers.size(); ++i) {
        if (markers[i].macID == thisMac->id) operations.push_back(removal(markers[i]));
    }
    applyNow(operations, client);
}

void SyncRunner::applyNow(const std::vector<ChromeOperation>& operations, ChromeProfileClient& client) {
    if (operations.empty()) return;
    // A retitle that did not happen would leave two computers writing.
    expectAllRan(client.apply(operations, {}, makeUUID()), operations.size());
}

}  // namespace quendral
