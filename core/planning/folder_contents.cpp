/*
 * Measures and compares folder contents for the planner. For each reference item and browser node
 * it caches the size of a folder's subtree and whether every title and URL inside avoids a small
 * set of bytes, both computed bottom-up on an explicit stack. Same-titled folders at one level are
 * merged into groups, one per sequence of members, and each group is expanded once into its
 * bookmarks and the groups of its subfolders by title. matched counts, level by level, how much of
 * a reference folder a browser folder holds, and caches each pair of groups. browserContents
 * reduces a browser folder to one number shared by equal contents, and forget clears browser
 * caches up a changed node's ancestors.
 */
#include "core/planning/folder_contents.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quendral {
namespace {

using Handle = WorkingTree::Handle;

// Markers for the Sequences table's open addressing: emptySlot ends a probe, while droppedSlot
// lets a probe continue past a removed entry.
constexpr std::uint32_t emptySlot = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t droppedSlot = emptySlot - 1;

// Packs two 32-bit ids into one word, the first in the high half. Title 3 and URL 7 give
// 0x0000000300000007.
std::uint64_t bookmarkKey(TextID title, TextID url) { return (static_cast<std::uint64_t>(title) << 32) | url; }
std::uint64_t pairKey(std::uint32_t reference, std::uint32_t browser) {
    return (static_cast<std::uint64_t>(reference) << 32) | browser;
}
// Spreads a key's bits so that the low bits, which pick the slot, depend on the whole key.
std::uint64_t mixed(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDULL;
    value ^= value >> 33;
    return value;
}

// Calls meet(reference child group, browser child group) for each title
// that both lists of folders by title hold.
template <typename Meet>
void forCommonTitles(std::span<const std::pair<TextID, std::uint32_t>> reference,
                     std::span<const std::pair<TextID, std::uint32_t>> browser, Meet&& meet) {
    // A merge walk: both lists must be sorted by title and hold each title at most once, as
    // gatherByTitle produces them.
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

template <typename T>
std::uint32_t endOf(const std::vector<T>& list) {
    return static_cast<std::uint32_t>(list.size());
}

}  // namespace

std::uint64_t FolderContents::Sequences::hash(std::span<const std::uint64_t> words) {
    // The length goes in first, so a sequence and a longer one starting with the same words begin
    // from different states.
    std::uint64_t result = mixed(words.size() + 1);
    for (std::uint64_t word : words) result = mixed(result ^ (word + 0x9E3779B97F4A7C15ULL));
    return result;
}

void FolderContents::Sequences::grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    // Capacity doubles, with a minimum of 16, and stays a power of two so masking picks a slot.
    // Only live numbers are reinserted, so dropped slots disappear and used_ counts just the live
    // entries again.
    slots_.assign(std::max<std::size_t>(16, old.size() * 2), emptySlot);
    used_ = 0;
    std::size_t mask = slots_.size() - 1;
    for (std::uint32_t number : old) {
        if (number == emptySlot || number == droppedSlot) continue;
        std::size_t at = hashes_[number] & mask;
        while (slots_[at] != emptySlot) at = (at + 1) & mask;
        slots_[at] = number;
        ++used_;
    }
}

std::pair<std::uint32_t, bool> FolderContents::Sequences::enter(std::span<const std::uint64_t> sequence) {
    // The table is kept at most half full. used_ also counts slots later marked dropped, since
    // drop does not lower it, so those take room until the next grow.
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::uint64_t wanted = hash(sequence);
    std::size_t mask = slots_.size() - 1;
    std::size_t at = wanted & mask;
    // Stored hashes are compared before any words are read. An equal sequence returns its existing
    // number with false.
    for (; slots_[at] != emptySlot; at = (at + 1) & mask) {
        std::uint32_t number = slots_[at];
        if (number == droppedSlot || hashes_[number] != wanted) continue;
        std::span<const std::uint64_t> held = words(number);
        if (std::equal(held.begin(), held.end(), sequence.begin(), sequence.end())) return {number, false};
    }
    auto number = static_cast<std::uint32_t>(hashes_.size());
    // The sequence's words are appended to words_ and its end offset to starts_, and the number is
    // the next index into hashes_.
    words_.insert(words_.end(), sequence.begin(), sequence.end());
    starts_.push_back(words_.size());
    hashes_.push_back(wanted);
    // The new entry goes in the first empty slot the probe reached; dropped slots are not reused.
    slots_[at] = number;
    ++used_;
    return {number, true};
}

void FolderContents::Sequences::drop(std::uint32_t number) {
    std::size_t mask = slots_.size() - 1;
    // Dropping only marks the slot, so the number's words and hash stay in place. A later enter of
    // the same sequence then finds no match and receives a new number.
    for (std::size_t at = hashes_[number] & mask; slots_[at] != emptySlot; at = (at + 1) & mask) {
        if (slots_[at] != number) continue;
        slots_[at] = droppedSlot;
        return;
    }
}

FolderContents::FolderContents(const DesiredIndex& desired, const TextTable& texts, const WorkingTree& tree,
                               const std::vector<TextID>& titles)
    : desired_(desired), texts_(texts), tree_(tree), titles_(titles) {}

// The four accessors below compute lazily: each learns the folder's subtree first and then reads
// the cached value.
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
    // Plain means the text's bytes include neither of these two.
    return !texts_.holdsAnyOf(text, std::string_view("\x01\x02", 2));
}

// Sizes and plainness bottom-up, each folder once until something below it changes.
void FolderContents::learnReference(Index folder) {
    // The caches grow with the desired index. `unknown` marks a size not yet computed, and -1 a
    // plainness not yet computed.
    if (referenceSizes_.size() < desired_.size()) {
        referenceSizes_.resize(desired_.size(), unknown);
        referencePlain_.resize(desired_.size(), -1);
    }
    if (referenceSizes_[folder] != unknown) return;
    // Two-phase stack: the first visit pushes the folder back as ready and then its uncomputed
    // child folders. Those pop first, so when the ready frame returns, every child size is known.
    std::vector<std::pair<std::uint32_t, bool>>& pending = walkRoom_;
    pending.assign(1, {folder, false});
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
        // Each child counts as one, plus the whole size of a child folder. A folder holding a
        // bookmark and a subfolder with two bookmarks has size 1 + (1 + 2) = 4.
        std::uint32_t size = 0;
        bool plain = true;
        for (Index child : desired_.children(node)) {
            const DesiredIndex::Item& item = desired_.item(child);
            ++size;
            // The title key and every URL form must be plain, and so must every subfolder.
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
    // Every per-handle array is sized to at least the tree's handle count, or just past `folder`
    // if that is larger.
    std::size_t size = std::max<std::size_t>(folder + 1, tree_.handleCount());
    browserSizes_.resize(size, unknown);
    browserPlain_.resize(size, -1);
    browserSingles_.resize(size, unknown);
    firstMembership_.resize(size, unknown);
}

void FolderContents::learnBrowser(Handle folder) {
    fit(folder);
    if (browserSizes_[folder] != unknown) return;
    std::vector<std::pair<std::uint32_t, bool>>& pending = walkRoom_;
    pending.assign(1, {folder, false});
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
            // Browser titles are read from `titles_`, indexed by handle, which the constructor
            // received.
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

// A group by its members: one folder's own, or found by the sequence of them.
std::uint32_t FolderContents::referenceGroup(std::span<const Index> members) {
    // A single-member group is cached per item. A larger group is found by entering its members'
    // sequence. Unlike browserGroup, it records no memberships, so forget has nothing to undo
    // here.
    if (referenceSingles_.size() < desired_.size()) referenceSingles_.resize(desired_.size(), unknown);
    std::uint32_t* single = members.size() == 1 ? &referenceSingles_[members.front()] : nullptr;
    if (single != nullptr && *single != unknown) return *single;
    if (single == nullptr) {
        wordsRoom_.assign(members.begin(), members.end());
        auto [number, isNew] = referenceSequences_.enter(wordsRoom_);
        // referenceBySequence_ gains one entry for each new sequence number, so it is indexed by
        // that number.
        if (!isNew) return referenceBySequence_[number];
        referenceBySequence_.push_back(endOf(referenceGroups_));
    }
    auto id = endOf(referenceGroups_);
    ReferenceGroup& group = referenceGroups_.emplace_back();
    group.members = {endOf(referenceMembers_), static_cast<std::uint32_t>(members.size())};
    referenceMembers_.insert(referenceMembers_.end(), members.begin(), members.end());
    if (single != nullptr) *single = id;
    return id;
}

std::uint32_t FolderContents::browserGroup(std::span<const Handle> members) {
    for (Handle member : members) fit(member);
    // Same lookup as referenceGroup. A multi-member group also keeps its sequence number so forget
    // can drop it.
    std::uint32_t* single = members.size() == 1 ? &browserSingles_[members.front()] : nullptr;
    if (single != nullptr && *single != unknown) return *single;
    std::uint32_t sequence = unknown;
    if (single == nullptr) {
        wordsRoom_.assign(members.begin(), members.end());
        auto [number, isNew] = browserSequences_.enter(wordsRoom_);
        if (!isNew) return browserBySequence_[number];
        browserBySequence_.push_back(endOf(browserGroups_));
        sequence = number;
    }
    auto id = endOf(browserGroups_);
    BrowserGroup& group = browserGroups_.emplace_back();
    group.members = {endOf(browserMembers_), static_cast<std::uint32_t>(members.size())};
    group.sequence = sequence;
    browserMembers_.insert(browserMembers_.end(), members.begin(), members.end());
    if (single != nullptr) {
        *single = id;
        return id;
    }
    // Each member heads a linked list of the multi-member groups it belongs to, newest first.
    // Single-member groups are reached through browserSingles_ instead.
    for (Handle member : members) {
        memberships_.push_back({id, firstMembership_[member]});
        firstMembership_[member] = endOf(memberships_) - 1;
    }
    return id;
}

std::span<const FolderContents::TitledGroup> FolderContents::referenceFolders(std::uint32_t group) const {
    const Stretch& folders = referenceGroups_[group].folders;
    return {referenceTitled_.data() + folders.first, folders.count};
}

std::span<const FolderContents::TitledGroup> FolderContents::browserFolders(std::uint32_t group) const {
    const Stretch& folders = browserGroups_[group].folders;
    return {browserTitled_.data() + folders.first, folders.count};
}

// Folders sorted by title, one group of the next level for each title.
template <typename MakeGroup>
std::vector<FolderContents::TitledGroup> FolderContents::gatherByTitle(
    std::span<const std::pair<TextID, std::uint32_t>> folders, MakeGroup makeGroup) {
    std::vector<TitledGroup> children;
    // Requires `folders` sorted by title and turns each run of one title into one group. The list
    // (5,a), (5,b), (9,c) gives title 5 with a group of a and b, and title 9 with a group of c.
    for (std::size_t first = 0; first < folders.size();) {
        std::size_t last = first;
        membersRoom_.clear();
        while (last < folders.size() && folders[last].first == folders[first].first) membersRoom_.push_back(folders[last++].second);
        children.emplace_back(folders[first].first, makeGroup(membersRoom_));
        first = last;
    }
    return children;
}

// A group's own level: its members' bookmarks in order, and their folders
// gathered by title into the groups of the next level.
void FolderContents::expandReference(std::uint32_t group) {
    if (referenceGroups_[group].expanded) return;
    std::vector<std::pair<TextID, std::uint32_t>>& folders = childrenRoom_;
    folders.clear();
    auto firstEntry = endOf(referenceEntries_);
    Stretch members = referenceGroups_[group].members;
    for (std::uint32_t m = members.first; m < members.first + members.count; ++m) {
        // Reference bookmarks are kept in member-then-child order and are not merged, because
        // direct takes them in the reference's order.
        for (Index child : desired_.children(referenceMembers_[m])) {
            const DesiredIndex::Item& item = desired_.item(child);
            if (item.isFolder()) {
                folders.emplace_back(item.titleKey, child);
                continue;
            }
            ReferenceEntry& entry = referenceEntries_.emplace_back(ReferenceEntry{item.titleKey, {noText, noText}, 0});
            for (TextID url : item.urlVariants()) entry.urls[entry.count++] = url;
        }
    }
    // Stable: a group's members stay in tree order.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TitledGroup> children =
        gatherByTitle(folders, [this](std::span<const Index> members) { return referenceGroup(members); });
    ReferenceGroup& expanded = referenceGroups_[group];
    expanded.bookmarks = {firstEntry, endOf(referenceEntries_) - firstEntry};
    expanded.folders = {endOf(referenceTitled_), static_cast<std::uint32_t>(children.size())};
    referenceTitled_.insert(referenceTitled_.end(), children.begin(), children.end());
    expanded.expanded = true;
}

void FolderContents::expandBrowser(std::uint32_t group) {
    if (browserGroups_[group].expanded) return;
    std::vector<std::uint64_t>& keys = wordsRoom_;
    std::vector<std::pair<TextID, std::uint32_t>>& folders = childrenRoom_;
    keys.clear();
    folders.clear();
    Stretch members = browserGroups_[group].members;
    for (std::uint32_t m = members.first; m < members.first + members.count; ++m) {
        tree_.forEachChild(browserMembers_[m], [&](Handle child) {
            if (tree_.isFolder(child)) {
                folders.emplace_back(titles_[child], child);
            } else {
                keys.push_back(bookmarkKey(titles_[child], tree_.url(child)));
            }
        });
    }
    // Browser bookmarks are sorted and collapsed into (key, count) pairs so that direct can search
    // them. Keys k1, k2, k1 become (k1, 2) and (k2, 1).
    std::sort(keys.begin(), keys.end());
    auto firstBookmark = endOf(browserBookmarks_);
    for (std::uint64_t key : keys) {
        // A new pair starts for the group's first key or whenever the key changes; the comparison
        // never reaches back into an earlier group's pairs.
        if (browserBookmarks_.size() == firstBookmark || browserBookmarks_.back().first != key) {
            browserBookmarks_.emplace_back(key, 0);
        }
        ++browserBookmarks_.back().second;
    }
    // Sorted by title, then by handle, so each group's member sequence comes out the same for the
    // same set of folders.
    std::sort(folders.begin(), folders.end());
    std::vector<TitledGroup> children =
        gatherByTitle(folders, [this](std::span<const Handle> members) { return browserGroup(members); });
    BrowserGroup& expanded = browserGroups_[group];
    expanded.bookmarks = {firstBookmark, endOf(browserBookmarks_) - firstBookmark};
    expanded.folders = {endOf(browserTitled_), static_cast<std::uint32_t>(children.size())};
    browserTitled_.insert(browserTitled_.end(), children.begin(), children.end());
    expanded.expanded = true;
}

// Contents as nested ids, bottom-up: a group's bookmarks with their counts,
// then for each title its folders' count and their contents' id.
std::uint32_t FolderContents::browserContents(Handle folder) {
    // A post-order walk over groups. A group's contents number comes from contentSequences_, so
    // two folders with the same bookmark counts and the same subfolder structure get the same
    // number.
    Handle members[] = {folder};
    std::uint32_t root = browserGroup(members);
    std::vector<std::pair<std::uint32_t, bool>>& pending = walkRoom_;
    pending.assign(1, {root, false});
    while (!pending.empty()) {
        auto [group, ready] = pending.back();
        pending.pop_back();
        // A group already reduced, whether reached before or through another parent, is skipped.
        if (browserGroups_[group].contents != unknown) continue;
        if (!ready) {
            expandBrowser(group);
            pending.emplace_back(group, true);
            for (const auto& [title, child] : browserFolders(group)) {
                if (browserGroups_[child].contents == unknown) pending.emplace_back(child, false);
            }
            continue;
        }
        const BrowserGroup& current = browserGroups_[group];
        std::vector<std::uint64_t>& words = wordsRoom_;
        words.clear();
        for (std::uint32_t b = current.bookmarks.first; b < current.bookmarks.first + current.bookmarks.count; ++b) {
            words.push_back(browserBookmarks_[b].first);
            words.push_back(static_cast<std::uint64_t>(browserBookmarks_[b].second));
        }
        words.push_back(~std::uint64_t{0});  // no bookmark's key: its URL is never noText
        for (const auto& [title, child] : browserFolders(group)) {
            words.push_back(title);
            // Each title contributes its folder count and the contents number of the merged group
            // below it.
            words.push_back(browserGroups_[child].members.count);
            words.push_back(browserGroups_[child].contents);
        }
        browserGroups_[group].contents = contentSequences_.enter(words).first;
    }
    return browserGroups_[root].contents;
}

// Keys are stored plus one so that 0 can mark an empty slot even for the pair of groups 0 and 0.
int* FolderContents::findMatched(std::uint64_t key) {
    if (matched_.empty()) return nullptr;
    std::size_t mask = matched_.size() - 1;
    for (std::size_t at = mixed(key) & mask; matched_[at].first != 0; at = (at + 1) & mask) {
        if (matched_[at].first == key + 1) return &matched_[at].second;
    }
    return nullptr;
}

void FolderContents::enterMatched(std::uint64_t key, int value) {
    // When more than half full, the table doubles (at least 64 slots) and every stored key is
    // entered again, less its offset of one.
    if (2 * (matchedCount_ + 1) > matched_.size()) {
        std::vector<std::pair<std::uint64_t, int>> old = std::move(matched_);
        matched_.assign(std::max<std::size_t>(64, old.size() * 2), {0, 0});
        matchedCount_ = 0;
        for (const auto& [stored, count] : old) {
            if (stored != 0) enterMatched(stored - 1, count);
        }
    }
    std::size_t mask = matched_.size() - 1;
    std::size_t at = mixed(key) & mask;
    while (matched_[at].first != 0) at = (at + 1) & mask;
    matched_[at] = {key + 1, value};
    ++matchedCount_;
}

// The score's matched count, level by level: at each level the folders of
// each title both sides hold (as many as the smaller side has), the
// bookmarks taken in the reference's order, and the next level of each
// title both sides hold. Each pair of groups is counted once.
int FolderContents::matched(Index reference, Handle browser) {
    Index referenceMembers[] = {reference};
    Handle browserMembers[] = {browser};
    std::uint32_t referenceRoot = referenceGroup(referenceMembers);
    std::uint32_t browserRoot = browserGroup(browserMembers);
    // A pair of roots already scored is answered from the cache.
    if (int* known = findMatched(pairKey(referenceRoot, browserRoot))) return *known;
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
        if (findMatched(key) != nullptr) continue;
        // The first visit expands both groups and pushes each unscored common-title pair. When the
        // ready frame returns, each such pair has been scored and entered, since its frames were
        // pushed above this one.
        if (!frame.ready) {
            expandReference(frame.reference);
            expandBrowser(frame.browser);
            pending.push_back({frame.reference, frame.browser, true});
            forCommonTitles(referenceFolders(frame.reference), browserFolders(frame.browser),
                            [&](std::uint32_t r, std::uint32_t b) {
                                if (findMatched(pairKey(r, b)) == nullptr) pending.push_back({r, b, false});
                            });
            continue;
        }
        // This level's own matches plus the scores of every common-title pair below.
        int total = direct(frame.reference, frame.browser);
        forCommonTitles(referenceFolders(frame.reference), browserFolders(frame.browser),
                        [&](std::uint32_t r, std::uint32_t b) { total += *findMatched(pairKey(r, b)); });
        enterMatched(key, total);
    }
    return *findMatched(pairKey(referenceRoot, browserRoot));
}

// One level's own matches: folders by title, then each bookmark of the
// reference in order takes its first URL form still counted.
int FolderContents::direct(std::uint32_t referenceID, std::uint32_t browserID) {
    int result = 0;
    forCommonTitles(referenceFolders(referenceID), browserFolders(browserID), [&](std::uint32_t r, std::uint32_t b) {
        // Per title, folders pair up to the smaller count. With three reference folders titled
        // Work and two browser ones, 2 is added.
        result += static_cast<int>(std::min(referenceGroups_[r].members.count, browserGroups_[b].members.count));
    });
    Stretch entries = referenceGroups_[referenceID].bookmarks;
    Stretch held = browserGroups_[browserID].bookmarks;
    if (entries.count == 0 || held.count == 0) return result;
    auto heldBegin = browserBookmarks_.begin() + held.first;
    auto heldEnd = heldBegin + held.count;
    std::vector<int>& left = leftRoom_;
    left.clear();
    // Counts are copied, so each browser bookmark is used at most as many times as it occurs
    // within this one call.
    for (auto at = heldBegin; at != heldEnd; ++at) left.push_back(at->second);
    for (std::uint32_t e = entries.first; e < entries.first + entries.count; ++e) {
        const ReferenceEntry& entry = referenceEntries_[e];
        // URL forms are tried in order, and the first that still has a count is used, so one
        // reference bookmark matches at most once. With reference entries A, A against a browser
        // pair (A, 1), the first counts and the second finds 0 left, giving 1.
        for (std::uint8_t k = 0; k < entry.count; ++k) {
            std::uint64_t wanted = bookmarkKey(entry.title, entry.urls[k]);
            auto found = std::lower_bound(heldBegin, heldEnd, wanted,
                                          [](const auto& bookmark, std::uint64_t key) { return bookmark.first < key; });
            if (found == heldEnd || found->first != wanted) continue;
            int& count = left[static_cast<std::size_t>(found - heldBegin)];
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
    // Walks from `folder` up through its parents, clearing each one's size, plainness and single
    // group, and stops after the first node `placed` accepts, which is also cleared. The step
    // count caps the walk at one more than the handle count.
    for (Handle node = folder; tree_.contains(node) && steps <= tree_.handleCount(); node = tree_.parent(node), ++steps) {
        if (node < browserSizes_.size()) {
            browserSizes_[node] = unknown;
            browserPlain_[node] = -1;
            browserSingles_[node] = unknown;
            for (std::uint32_t at = firstMembership_[node]; at != unknown; at = memberships_[at].next) {
                BrowserGroup& stale = browserGroups_[memberships_[at].group];
                // A group whose sequence was dropped earlier is skipped. The group itself stays
                // valid; it just can no longer be found by its members.
                if (stale.sequence == unknown) continue;
                browserSequences_.drop(stale.sequence);
                stale.sequence = unknown;
            }
            // Dropping the list head detaches the node from every group it was in, so its next
            // grouping starts afresh.
            firstMembership_[node] = unknown;
        }
        if (placed(node)) break;
    }
}

}  // namespace quendral
