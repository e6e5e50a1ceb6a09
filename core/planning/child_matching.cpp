/*
 * Picks the browser node a planning run reuses for one reference child and keeps track of which
 * nodes are still free to take. A bookmark is sought first by title and URL among the folder's
 * candidates. Unless adoption is exact-only, it is then sought by the old browser content of a
 * lost link, by URL alone, and finally by a recorded relocation. Candidate lists are read from a
 * front cursor that only moves forward. Every node handed out is checked against the claimed,
 * reserved and created sets and must be of the wanted kind.
 */
#include <algorithm>
#include <optional>

#include "core/planning/planning_run.h"

namespace quendral {
namespace {

using Handle = WorkingTree::Handle;

}  // namespace

// A resolved link counts only while its node is still in the tree, unclaimed, and of the same kind
// (folder or bookmark) as the reference item; otherwise the child has no usable link.
Handle PlanningRun::usableLink(Index child) const {
    Handle node = context_->analysis.resolvedNode(child);
    if (!tree.contains(node) || claimed.contains(node)) return WorkingTree::none;
    if (tree.isFolder(node) != context_->desired.item(child).isFolder()) return WorkingTree::none;
    return node;
}

bool PlanningRun::isAvailable(Handle node, bool folderWanted) const {
    return !claimed.contains(node) && !context_->reserved.contains(node) && !created.contains(node) &&
           tree.contains(node) && tree.isFolder(node) == folderWanted;
}

// Only bookmarks go in. Each is listed under its title-and-URL pair and under its URL alone, and
// keeps the candidates' order within a key, so takeFrom hands them out first to last.
PlanningRun::BookmarkIndex PlanningRun::folderIndex(const std::vector<Handle>& candidates) const {
    BookmarkIndex index;
    TextTable& texts = *context_->texts;
    for (Handle node : candidates) {
        if (!tree.contains(node) || tree.isFolder(node)) continue;
        index.byTitleAndURL[texts.pairKey(comparableTitles[node], '\0', tree.url(node))].ids.push_back(node);
        index.byURL[tree.url(node)].ids.push_back(node);
    }
    return index;
}

// `front` is the caller's cursor and is advanced in place, so entries skipped here are not
// examined again by later takes from the same list.
Handle PlanningRun::takeFrom(const std::vector<Handle>* list, std::size_t& front) const {
    if (list == nullptr) return WorkingTree::none;
    // What is unavailable now stays so for the rest of the pass.
    while (front < list->size() && !isAvailable((*list)[front], false)) ++front;
    return front < list->size() ? (*list)[front] : WorkingTree::none;
}

Handle PlanningRun::takeFromContent(const std::vector<Handle>* list) {
    if (list == nullptr) return WorkingTree::none;
    // One cursor per content list, held by the run and keyed by the list's address, so a list
    // reached again for another child resumes where the last take stopped.
    std::size_t& front = contentCursors_[list];
    return takeFrom(list, front);
}

Handle PlanningRun::matchBookmark(Index child, Handle folder, BookmarkIndex& index) {
    const PlanContext& context = *context_;
    const DesiredIndex::Item& item = context.desired.item(child);
    if (item.isFolder()) return WorkingTree::none;
    TextTable& texts = *context.texts;
    auto take = [&](auto& map, const auto& key) {
        auto found = map.find(key);
        return found == map.end() ? WorkingTree::none : takeFrom(&found->second.ids, found->second.front);
    };
    for (TextID url : item.urlVariants()) {
        Handle found = take(index.byTitleAndURL, texts.pairKey(item.titleKey, '\0', url));
        if (found != WorkingTree::none) return found;
    }
    // Exact-only adoption stops after the title-and-URL pass; the lost-link, URL-only and
    // relocation steps are skipped.
    if (context.options.adoption == AdoptionPolicy::exactOnly) return WorkingTree::none;

    const LinkAnalysis::Link* link = context.analysis.linkFor(child);
    if (link != nullptr && context.analysis.lostBookmark(*link)) {
        // The old link's browser content, wherever it lies now (a node the browser re-created).
        const LinkRecord& record = *link->record;
        std::uint64_t key = texts.pairKey(texts.titleKey(texts.id(record.chromeTitle)), '\0', texts.id(*record.chromeURL));
        std::optional<double> date = record.chromeDateAdded;
        // The lost node's content is looked for in this folder first, then anywhere the content
        // index holds it.
        Handle found = takeFromContent(context.bookmarksByContent->list(key, date, folder));
        if (found == WorkingTree::none) found = takeFromContent(context.bookmarksByContent->list(key, date));
        if (found != WorkingTree::none) return found;
    }
    for (TextID url : item.urlVariants()) {
        Handle found = take(index.byURL, url);
        if (found != WorkingTree::none) return found;
    }
    // A recorded relocation is taken only if its node is still an available bookmark.
    if (auto relocation = relocations.find(child); relocation != relocations.end()) {
        if (isAvailable(relocation->second, false)) return relocation->second;
    }
    return WorkingTree::none;
}

}  // namespace quendral
