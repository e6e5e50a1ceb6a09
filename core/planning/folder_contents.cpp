#include "core/planning/folder_contents.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quendral {
namespace {

using Handle = WorkingTree::Handle;

std::uint64_t bookmarkKey(TextID title, TextID url) { return (static_cast<std::uint64_t>(title) << 32) | url; }
std::uint64_t pairKey(std::uint32_t reference, std::uint32_t browser) {
    return (static_cast<std::uint64_t>(reference) << 32) | browser;
}

// Calls meet(reference child group, browser child group) for each title
// that both lists of folders by title hold.
template <typename Meet>
void forCommonTitles(const std::vector<std::pair<TextID, std::uint32_t>>& reference,
                     const std::vector<std::pair<TextID, std::uint32_t>>& browser, Meet&& meet) {
    auto r = reference.begin();
    auto b = browser.begin();
    while (r != reference.end() && b != browser.end()) {
        if (r->first < b->first) {
            ++r;
        } else if (b->first < r->first) {
            ++b;
        } else {
            meet(r->second, b->second);
            ++r;
            ++b;
        }
    }
}

}  // namespace

template <typename Member>
std::size_t FolderContents::MembersHash<Member>::operator()(const std::vector<Member>& members) const {
    std::uint64_t hash = members.size();
    for (Member member : members) {
        hash = (hash ^ static_cast<std::uint64_t>(member)) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash);
}

FolderContents::FolderContents(const DesiredIndex& desired, const TextTable& texts, const WorkingTree& tree,
                               const std::vector<TextID>& titles)
    : desired_(desired), texts_(texts), tree_(tree), titles_(titles) {}

std::size_t FolderContents::referenceSize(Index folder) {
    learnReference(folder);
    return referenceSizes_[folder];
}

bool FolderContents::referencePlain(Index folder) {
    learnReference(folder);
    return referencePlain_[folder] == 1;
}

std::size_t FolderContents::browserSize(Handle folder) {
    learnBrowser(folder);
    return browserSizes_[folder];
}

bool FolderContents::browserPlain(Handle folder) {
    learnBrowser(folder);
    return browserPlain_[folder] == 1;
}

bool FolderContents::isPlain(TextID text) const {
    return texts_.text(text).find_first_of(std::string_view("\x01\x02", 2)) == std::string_view::npos;
}

// Sizes and plainness bottom-up, each folder once until something below it changes.
void FolderContents::learnReference(Index folder) {
    if (referenceSizes_.size() < desired_.size()) {
        referenceSizes_.resize(desired_.size(), unknown);
        referencePlain_.resize(desired_.size(), -1);
    }
    std::vector<std::pair<Index, bool>> pending{{folder, false}};
    while (!pending.empty()) {
        auto [node, ready] = pending.back();
        pending.pop_back();
        if (referenceSizes_[node] != unknown) continue;
        if (!ready) {
            pending.emplace_back(node, true);
            for (Index child : desired_.children(node)) {
                if (desired_.item(child).isFolder() && referenceSizes_[child] == unknown) pending.emplace_back(child, false);
            }
            continue;
        }
        std::uint32_t size = 0;
        bool plain = true;
        for (Index child : desired_.children(node)) {
            const DesiredIndex::Item& item = desired_.item(child);
            ++size;
            plain = plain && isPlain(item.titleKey);
            if (item.isFolder()) {
                size += referenceSizes_[child];
                plain = plain && referencePlain_[child] == 1;
                continue;
            }
            for (TextID url : item.urlVariants()) plain = plain && isPlain(url);
        }
        referenceSizes_[node] = size;
        referencePlain_[node] = plain ? 1 : 0;
    }
}

void FolderContents::fit(Handle folder) {
    if (folder < browserSizes_.size()) return;
    std::size_t size = std::max<std::size_t>(folder + 1, tree_.handleCount());
    browserSizes_.resize(size, unknown);
    browserPlain_.resize(size, -1);
}

void FolderContents::learnBrowser(Handle folder) {
    fit(folder);
    std::vector<std::pair<Handle, bool>> pending{{folder, false}};
    while (!pending.empty()) {
        auto [node, ready] = pending.back();
        pending.pop_back();
        if (browserSizes_[node] != unknown) continue;
        if (!ready) {
            pending.emplace_back(node, true);
            tree_.forEachChild(node, [&](Handle child) {
                if (!tree_.isFolder(child)) return;
                fit(child);
                if (browserSizes_[child] == unknown) pending.emplace_back(child, false);
            });
            continue;
        }
        std::uint32_t size = 0;
        bool plain = true;
        tree_.forEachChild(node, [&](Handle child) {
            ++size;
            plain = plain && isPlain(titles_[child]);
            if (!tree_.isFolder(child)) {
                plain = plain && isPlain(tree_.url(child));
                return;
            }
            size += browserSizes_[child];
            plain = plain && browserPlain_[child] == 1;
        });
        browserSizes_[node] = size;
        browserPlain_[node] = plain ? 1 : 0;
    }
}

std::uint32_t FolderContents::referenceGroup(std::vector<Index> members) {
    auto found = referenceGroupIDs_.find(members);
    if (found != referenceGroupIDs_.end()) return found->second;
    auto id = static_cast<std::uint32_t>(referenceGroups_.size());
    referenceGroups_.emplace_back().members = members;
    referenceGroupIDs_.emplace(std::move(members), id);
    return id;
}

std::uint32_t FolderContents::browserGroup(std::vector<Handle> members) {
    auto found = browserGroupIDs_.find(members);
    if (found != browserGroupIDs_.end()) return found->second;
    auto id = static_cast<std::uint32_t>(browserGroups_.size());
    for (Handle member : members) groupsOf_[member].push_back(id);
    browserGroups_.emplace_back().members = members;
    browserGroupIDs_.emplace(std::move(members), id);
    return id;
}

// A group's own level: its members' bookmarks in order, and their folders
// gathered by title into the groups of the next level.
void FolderContents::expandReference(std::uint32_t group) {
    if (referenceGroups_[group].expanded) return;
    std::vector<ReferenceEntry> bookmarks;
    std::vector<std::pair<TextID, Index>> folders;
    for (Index member : referenceGroups_[group].members) {
        for (Index child : desired_.children(member)) {
            const DesiredIndex::Item& item = desired_.item(child);
            if (item.isFolder()) {
                folders.emplace_back(item.titleKey, child);
                continue;
            }
            ReferenceEntry& entry = bookmarks.emplace_back(ReferenceEntry{item.titleKey, {noText, noText}, 0});
            for (TextID url : item.urlVariants()) entry.urls[entry.count++] = url;
        }
    }
    // Stable: a group's members stay in tree order.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<TextID, std::uint32_t>> children;
    for (std::size_t first = 0; first < folders.size();) {
        std::size_t last = first;
        std::vector<Index> members;
        while (last < folders.size() && folders[last].first == folders[first].first) members.push_back(folders[last++].second);
        children.emplace_back(folders[first].first, referenceGroup(std::move(members)));
        first = last;
    }
    ReferenceGroup& expanded = referenceGroups_[group];
    expanded.bookmarks = std::move(bookmarks);
    expanded.folders = std::move(children);
    expanded.expanded = true;
}

void FolderContents::expandBrowser(std::uint32_t group) {
    if (browserGroups_[group].expanded) return;
    std::vector<std::uint64_t> keys;
    std::vector<std::pair<TextID, Handle>> folders;
    for (Handle member : browserGroups_[group].members) {
        tree_.forEachChild(member, [&](Handle child) {
            if (tree_.isFolder(child)) {
                folders.emplace_back(titles_[child], child);
            } else {
                keys.push_back(bookmarkKey(titles_[child], tree_.url(child)));
            }
        });
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::uint64_t, int>> bookmarks;
    for (std::uint64_t key : keys) {
        if (bookmarks.empty() || bookmarks.back().first != key) bookmarks.emplace_back(key, 0);
        ++bookmarks.back().second;
    }
    std::sort(folders.begin(), folders.end());
    std::vector<std::pair<TextID, std::uint32_t>> children;
    for (std::size_t first = 0; first < folders.size();) {
        std::size_t last = first;
        std::vector<Handle> members;
        while (last < folders.size() && folders[last].first == folders[first].first) members.push_back(folders[last++].second);
        children.emplace_back(folders[first].first, browserGroup(std::move(members)));
        first = last;
    }
    BrowserGroup& expanded = browserGroups_[group];
    expanded.bookmarks = std::move(bookmarks);
    expanded.folders = std::move(children);
    expanded.expanded = true;
}

// Contents as nested ids, bottom-up: a group's bookmarks with their counts,
// then for each title its folders' count and their contents' id.
std::uint32_t FolderContents::browserContents(Handle folder) {
    std::uint32_t root = browserGroup({folder});
    std::vector<std::pair<std::uint32_t, bool>> pending{{root, false}};
    while (!pending.empty()) {
        auto [group, ready] = pending.back();
        pending.pop_back();
        if (browserGroups_[group].contents != unknown) continue;
        if (!ready) {
            expandBrowser(group);
            pending.emplace_back(group, true);
            for (const auto& [title, child] : browserGroups_[group].folders) {
                if (browserGroups_[child].contents == unknown) pending.emplace_back(child, false);
            }
            continue;
        }
        const BrowserGroup& current = browserGroups_[group];
        std::vector<std::uint64_t> key;
        key.reserve(2 * current.bookmarks.size() + 1 + 3 * current.folders.size());
        for (const auto& [bookmark, count] : current.bookmarks) {
            key.push_back(bookmark);
            key.push_back(static_cast<std::uint64_t>(count));
        }
        key.push_back(~std::uint64_t{0});  // no bookmark's key: its URL is never noText
        for (const auto& [title, child] : current.folders) {
            key.push_back(title);
            key.push_back(browserGroups_[child].members.size());
            key.push_back(browserGroups_[child].contents);
        }
        auto id = static_cast<std::uint32_t>(contentIDs_.size());
        browserGroups_[group].contents = contentIDs_.try_emplace(std::move(key), id).first->second;
    }
    return browserGroups_[root].contents;
}

// The score's matched count, level by level: at each level the folders of
// each title both sides hold (as many as the smaller side has), the
// bookmarks taken in the reference's order, and the next level of each
// title both sides hold. Each pair of groups is counted once.
int FolderContents::matched(Index reference, Handle browser) {
    std::uint32_t referenceRoot = referenceGroup({reference});
    std::uint32_t browserRoot = browserGroup({browser});
    struct Frame {
        std::uint32_t reference;
        std::uint32_t browser;
        bool ready;
    };
    std::vector<Frame> pending{{referenceRoot, browserRoot, false}};
    while (!pending.empty()) {
        Frame frame = pending.back();
        pending.pop_back();
        std::uint64_t key = pairKey(frame.reference, frame.browser);
        if (matched_.contains(key)) continue;
        if (!frame.ready) {
            expandReference(frame.reference);
            expandBrowser(frame.browser);
            pending.push_back({frame.reference, frame.browser, true});
            forCommonTitles(referenceGroups_[frame.reference].folders, browserGroups_[frame.browser].folders,
                            [&](std::uint32_t r, std::uint32_t b) {
                                if (!matched_.contains(pairKey(r, b))) pending.push_back({r, b, false});
                            });
            continue;
        }
        int total = direct(frame.reference, frame.browser);
        forCommonTitles(referenceGroups_[frame.reference].folders, browserGroups_[frame.browser].folders,
                        [&](std::uint32_t r, std::uint32_t b) { total += matched_.at(pairKey(r, b)); });
        matched_.emplace(key, total);
    }
    return matched_.at(pairKey(referenceRoot, browserRoot));
}

// One level's own matches: folders by title, then each bookmark of the
// reference in order takes its first URL form still counted.
int FolderContents::direct(std::uint32_t referenceID, std::uint32_t browserID) const {
    const ReferenceGroup& reference = referenceGroups_[referenceID];
    const BrowserGroup& browser = browserGroups_[browserID];
    int result = 0;
    forCommonTitles(reference.folders, browser.folders, [&](std::uint32_t r, std::uint32_t b) {
        result += static_cast<int>(std::min(referenceGroups_[r].members.size(), browserGroups_[b].members.size()));
    });
    if (reference.bookmarks.empty() || browser.bookmarks.empty()) return result;
    std::vector<int> left;
    left.reserve(browser.bookmarks.size());
    for (const auto& [bookmark, count] : browser.bookmarks) left.push_back(count);
    for (const ReferenceEntry& entry : reference.bookmarks) {
        for (std::uint8_t k = 0; k < entry.count; ++k) {
            std::uint64_t wanted = bookmarkKey(entry.title, entry.urls[k]);
            auto found = std::lower_bound(browser.bookmarks.begin(), browser.bookmarks.end(), wanted,
                                          [](const auto& held, std::uint64_t key) { return held.first < key; });
            if (found == browser.bookmarks.end() || found->first != wanted) continue;
            int& count = left[static_cast<std::size_t>(found - browser.bookmarks.begin())];
            if (count == 0) continue;
            --count;
            ++result;
            break;
        }
    }
    return result;
}

void FolderContents::forget(Handle folder, const std::function<bool(Handle)>& placed) {
    std::size_t steps = 0;
    for (Handle node = folder; tree_.contains(node) && steps <= tree_.handleCount(); node = tree_.parent(node), ++steps) {
        if (node < browserSizes_.size()) {
            browserSizes_[node] = unknown;
            browserPlain_[node] = -1;
        }
        if (auto found = groupsOf_.find(node); found != groupsOf_.end()) {
            for (std::uint32_t group : found->second) {
                BrowserGroup& stale = browserGroups_[group];
                if (!stale.current) continue;
                stale.current = false;
                browserGroupIDs_.erase(stale.members);
            }
            groupsOf_.erase(found);
        }
        if (placed(node)) break;
    }
}

}  // namespace quendral
