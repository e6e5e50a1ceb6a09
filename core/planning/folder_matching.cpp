#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/planning/folder_contents.h"
#include "core/planning/planning_run.h"

// Folder matching: which unlinked desired folders of one parent adopt which
// same-titled browser folders of the browser folder, judged by what the
// folders hold. In three steps: the candidates of each unlinked folder by
// title key, a score of each pair by content, then the pairs from best to
// worst, each folder on either side given once.

namespace quendral {
namespace {

using Handle = WorkingTree::Handle;

// One content key: a node below a compared folder, by the path to it and its
// own text. The key text is the path (each ancestor's title key followed by
// U+0002), then the title key and U+0002 for a folder, or the title key,
// U+0001 and a URL for a bookmark. It is held as the chain of its
// U+0002-ended pieces and the rest after the last U+0002, so that two keys are
// equal exactly when their texts are, without writing out ever longer paths.
struct ContentKey {
    std::uint32_t chain = 0;
    std::uint64_t rest = 0;
    friend bool operator==(const ContentKey&, const ContentKey&) = default;
};

struct ContentKeyHash {
    std::size_t operator()(const ContentKey& key) const {
        return std::hash<std::uint64_t>{}(key.rest * 0x9E3779B97F4A7C15ULL + key.chain);
    }
};

constexpr char folderMark = '\x02';
constexpr char urlMark = '\x01';

class ContentKeyMaker {
public:
    explicit ContentKeyMaker(TextTable& texts) : texts_(texts) {}

    static constexpr std::uint32_t emptyPath = 0;

    ContentKey folder(std::uint32_t path, TextID titleKey, std::uint32_t& childPath) {
        ContentKey key = holdsNoFolderMark(titleKey)
                             ? ContentKey{extend(path, titleKey), texts_.pairKey(std::string_view(), urlMark)}
                             : literal(path, std::string(texts_.text(titleKey)) + folderMark);
        childPath = key.chain;
        return key;
    }

    ContentKey bookmark(std::uint32_t path, TextID titleKey, TextID url) {
        if (holdsNoFolderMark(titleKey) && holdsNoFolderMark(url)) return {path, texts_.pairKey(titleKey, urlMark, url)};
        return literal(path, std::string(texts_.text(titleKey)) + urlMark + std::string(texts_.text(url)));
    }

private:
    bool holdsNoFolderMark(TextID text) const { return !texts_.holdsAnyOf(text, std::string_view(&folderMark, 1)); }

    std::uint32_t extend(std::uint32_t path, TextID piece) {
        std::uint64_t link = (static_cast<std::uint64_t>(path) << 32) | piece;
        auto [entry, isNew] = chains_.try_emplace(link, static_cast<std::uint32_t>(chains_.size() + 1));
        return entry->second;
    }

    // The slow way, for texts that hold the separators themselves.
    ContentKey literal(std::uint32_t path, const std::string& tail) {
        std::size_t start = 0;
        for (std::size_t mark = tail.find(folderMark); mark != std::string::npos;
             mark = tail.find(folderMark, start)) {
            path = extend(path, texts_.idOfCanonical(std::string_view(tail).substr(start, mark - start)));
            start = mark + 1;
        }
        return {path, texts_.pairKey(std::string_view(tail).substr(start), urlMark)};
    }

    TextTable& texts_;
    std::unordered_map<std::uint64_t, std::uint32_t> chains_;
};

struct ContentCounts {
    std::unordered_map<ContentKey, int, ContentKeyHash> counts;
    int total = 0;
};

struct Alternative {
    std::array<ContentKey, 2> keys;
    std::uint8_t count = 0;
};

// A child's own keys (its title key, and a URL form for a bookmark).
struct ChildKeys {
    std::array<std::uint64_t, 2> keys{};
    std::uint8_t count = 0;
};

}  // namespace

class PlanningRun::FolderMatching {
public:
    FolderMatching(const PlanningRun& run, FolderContents& contents, std::span<const Index> desiredChildren,
                   Handle folder)
        : run_(run),
          context_(*run.context_),
          contents_(contents),
          desiredChildren_(desiredChildren),
          folder_(folder),
          keys_(*context_.texts),
          full_(context_.options.adoption == AdoptionPolicy::full) {}

    std::vector<Handle> match() {
        std::vector<Handle> result(desiredChildren_.size(), WorkingTree::none);
        findUnlinkedFolders();
        if (unlinked_.empty()) return result;
        findCandidateFolders();
        if (candidates_.empty()) return result;
        findCandidatesByTitle();
        given_.assign(candidates_.size(), false);
        assignSoleClaims(result);
        assign(scoreSharingPairs(), result);
        assignByExtra(result);
        return result;
    }

private:
    // One pair: an unlinked folder (by its position j among them) and a
    // class of candidate folders, with its score.
    struct Pair {
        std::size_t unlinked;
        std::size_t sameContent;  // the class
        int matched;
        int extra;
    };

    // The desired children that are folders without a usable link.
    void findUnlinkedFolders() {
        for (std::size_t i = 0; i < desiredChildren_.size(); ++i) {
            Index child = desiredChildren_[i];
            if (context_.desired.item(child).isFolder() && run_.usableLink(child) == WorkingTree::none) {
                unlinked_.push_back(i);
            }
        }
    }

    // The browser folder's children that are folders and still free.
    void findCandidateFolders() {
        run_.tree.forEachChild(folder_, [&](Handle node) {
            if (run_.isAvailable(node, true)) candidates_.push_back(node);
        });
    }

    // Key building: each unlinked folder's candidates are those whose title
    // key is its own title's, or with full adoption the one its old link
    // recorded (a folder renamed in the reference still finds its browser
    // folder). Kept by title, not by pair: siblings of one title would
    // otherwise list every candidate for every folder.
    void findCandidatesByTitle() {
        for (std::size_t c = 0; c < candidates_.size(); ++c) {
            byTitle_[run_.comparableTitles[candidates_[c]]].candidates.push_back(c);
        }
        TextTable& texts = *context_.texts;
        titles_.resize(unlinked_.size());
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            Index child = desiredChildren_[unlinked_[j]];
            std::vector<TextID> titles{context_.desired.item(child).titleKey};
            const LinkAnalysis::Link* link = context_.analysis.linkFor(child);
            if (full_ && link != nullptr) {
                TextID old = texts.titleKey(texts.id(link->record->chromeTitle));
                if (old != titles.front()) titles.push_back(old);
            }
            for (TextID title : titles) {
                auto found = byTitle_.find(title);
                if (found == byTitle_.end()) continue;
                titles_[j].push_back(&found->second);
                ++found->second.claims;
            }
        }
    }

    std::size_t candidateCount(std::size_t j) const {
        std::size_t count = 0;
        for (const TitleGroup* group : titles_[j]) count += group->candidates.size();
        return count;
    }

    // With full adoption a pair that nothing else competes for is taken
    // whatever its score, so its contents need not be compared: it scores
    // (0, 0), and as neither side has another pair, its place among the
    // pairs changes nothing.
    void assignSoleClaims(std::vector<Handle>& result) {
        settled_.assign(unlinked_.size(), false);
        if (!full_) return;
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            if (titles_[j].size() != 1 || titles_[j].front()->candidates.size() != 1 || titles_[j].front()->claims != 1) {
                continue;
            }
            std::size_t c = titles_[j].front()->candidates.front();
            result[unlinked_[j]] = candidates_[c];
            given_[c] = true;
            settled_[j] = true;
        }
    }

    // Scoring: how many of the reference folder's contents the browser
    // folder holds (matched) and how much it holds besides (extra). Only
    // pairs that share some content are scored one by one, found through
    // the candidates' contents by key; every other pair scores no match and
    // the candidate's whole content as extra, which assignByExtra settles.
    // Candidates of one title that hold the same contents score alike
    // against every folder: they form one class, scored once.
    //
    // Where no text below the compared folders holds a separator of the
    // content keys, two folders share content exactly when their children
    // do (a deeper key begins with a child folder's own), and the scores
    // come level by level from what the run learnt of the subtrees, each
    // known once; otherwise every pair's contents are compared key by key.
    std::vector<Pair> scoreSharingPairs() {
        plain_ = comparesPlainTexts();
        formClasses();
        nextFree_.assign(members_.size(), 0);
        sharing_.resize(unlinked_.size());
        std::vector<std::size_t> seenFor(members_.size(), unlinked_.size());
        std::vector<Pair> pairs;
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            if (settled_[j] || titles_[j].empty()) continue;
            Index reference = desiredChildren_[unlinked_[j]];
            std::vector<Alternative> alternatives;
            std::size_t size = 0;
            if (plain_) {
                collectSharing(j, referenceChildKeys(reference), seenFor);
                size = contents_.referenceSize(reference);
            } else {
                alternatives = contentAlternatives(reference);
                collectSharing(j, alternatives, seenFor);
                size = alternatives.size();
            }
            std::sort(sharing_[j].begin(), sharing_[j].end());
            for (std::size_t shared : sharing_[j]) {
                std::size_t c = members_[shared].front();
                // With exact adoption a folder holding more than the reference's
                // folder always keeps something extra.
                if (!full_ && static_cast<std::size_t>(totals_[c]) > size) continue;
                int matched = plain_ ? contents_.matched(reference, candidates_[c]) : matchedCount(alternatives, counts_[c]);
                int extra = totals_[c] - matched;
                if (!full_ && extra > 0) continue;
                pairs.push_back({j, shared, matched, extra});
            }
        }
        return pairs;
    }

    // Whether the folders to score and the candidates they may take hold
    // no separator of the content keys in any text below them.
    bool comparesPlainTexts() {
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            if (settled_[j] || titles_[j].empty()) continue;
            if (!contents_.referencePlain(desiredChildren_[unlinked_[j]])) return false;
        }
        for (const auto& [title, group] : byTitle_) {
            if (group.claims == 0) continue;
            for (std::size_t c : group.candidates) {
                if (!given_[c] && !contents_.browserPlain(candidates_[c])) return false;
            }
        }
        return true;
    }

    // Classes of the candidates still free that some folder may take, and
    // by key what each class holds: its children's keys, or all its
    // content keys when texts hold separators.
    void formClasses() {
        totals_.assign(candidates_.size(), 0);
        if (!plain_) counts_.resize(candidates_.size());
        classOf_.assign(candidates_.size(), noClass);
        std::unordered_map<std::uint64_t, std::size_t> plainClasses;  // title key and contents' id -> class
        std::map<std::vector<std::uint64_t>, std::size_t> classes;
        for (auto& [title, group] : byTitle_) {
            if (group.claims == 0) continue;
            for (std::size_t c : group.candidates) {
                if (given_[c]) continue;
                Handle candidate = candidates_[c];
                std::size_t next = members_.size();
                bool isNew = false;
                if (plain_) {
                    totals_[c] = static_cast<int>(contents_.browserSize(candidate));
                    auto entry = plainClasses.try_emplace(
                        (static_cast<std::uint64_t>(title) << 32) | contents_.browserContents(candidate), next);
                    classOf_[c] = entry.first->second;
                    isNew = entry.second;
                } else {
                    counts_[c] = contentCounts(candidate);
                    totals_[c] = counts_[c].total;
                    auto entry = classes.try_emplace(signature(title, counts_[c]), next);
                    classOf_[c] = entry.first->second;
                    isNew = entry.second;
                }
                if (!isNew) continue;
                members_.emplace_back();
                if (plain_) {
                    for (std::uint64_t key : browserChildKeys(candidate)) directHolders_.emplace_back(key, next);
                } else {
                    for (const auto& [key, count] : counts_[c].counts) holders_[key].push_back(next);
                }
            }
        }
        std::sort(directHolders_.begin(), directHolders_.end());
        directHolders_.erase(std::unique(directHolders_.begin(), directHolders_.end()), directHolders_.end());
        for (std::size_t c = 0; c < candidates_.size(); ++c) {
            if (classOf_[c] != noClass) members_[classOf_[c]].push_back(c);
        }
    }

    // Calls visit(class) for each class holding the key.
    template <typename Visit>
    void forHolders(std::uint64_t key, Visit&& visit) const {
        auto first = std::lower_bound(directHolders_.begin(), directHolders_.end(), std::pair<std::uint64_t, std::size_t>(key, 0));
        for (auto at = first; at != directHolders_.end() && at->first == key; ++at) visit(at->second);
    }
    template <typename Visit>
    void forHolders(const ContentKey& key, Visit&& visit) const {
        auto found = holders_.find(key);
        if (found == holders_.end()) return;
        for (std::size_t shared : found->second) visit(shared);
    }

    // The classes holding any key of the folder's entries, among those it may take.
    template <typename Entries>
    void collectSharing(std::size_t j, const Entries& entries, std::vector<std::size_t>& seenFor) {
        for (const auto& entry : entries) {
            for (std::uint8_t k = 0; k < entry.count; ++k) {
                forHolders(entry.keys[k], [&](std::size_t shared) {
                    if (seenFor[shared] == j || !isCandidateOf(j, members_[shared].front())) return;
                    seenFor[shared] = j;
                    sharing_[j].push_back(shared);
                });
            }
        }
    }

    // A reference folder's children by their own keys: a folder's title
    // key, or a bookmark's title key with each URL form.
    std::vector<ChildKeys> referenceChildKeys(Index reference) const {
        std::vector<ChildKeys> result;
        for (Index child : context_.desired.children(reference)) {
            const DesiredIndex::Item& item = context_.desired.item(child);
            ChildKeys& keys = result.emplace_back();
            if (item.isFolder()) {
                keys.keys[keys.count++] = ownKey(item.titleKey, noText);
                continue;
            }
            for (TextID url : item.urlVariants()) keys.keys[keys.count++] = ownKey(item.titleKey, url);
        }
        return result;
    }

    // The same for a browser folder's children, one key each.
    std::vector<std::uint64_t> browserChildKeys(Handle browserFolder) const {
        std::vector<std::uint64_t> result;
        run_.tree.forEachChild(browserFolder, [&](Handle child) {
            result.push_back(ownKey(run_.comparableTitles[child], run_.tree.isFolder(child) ? noText : run_.tree.url(child)));
        });
        return result;
    }

    static std::uint64_t ownKey(TextID titleKey, TextID url) { return (static_cast<std::uint64_t>(titleKey) << 32) | url; }

    // A candidate's title and contents as one comparable value.
    static std::vector<std::uint64_t> signature(TextID title, const ContentCounts& counts) {
        std::vector<std::uint64_t> entries;
        entries.reserve(3 * counts.counts.size());
        std::vector<std::pair<std::pair<std::uint32_t, std::uint64_t>, int>> sorted;
        sorted.reserve(counts.counts.size());
        for (const auto& [key, count] : counts.counts) sorted.push_back({{key.chain, key.rest}, count});
        std::sort(sorted.begin(), sorted.end());
        entries.push_back(title);
        for (const auto& [key, count] : sorted) {
            entries.push_back(key.first);
            entries.push_back(key.second);
            entries.push_back(static_cast<std::uint64_t>(count));
        }
        return entries;
    }

    bool isCandidateOf(std::size_t j, std::size_t c) const {
        TextID title = run_.comparableTitles[candidates_[c]];
        for (const TitleGroup* group : titles_[j]) {
            if (run_.comparableTitles[candidates_[group->candidates.front()]] == title) return true;
        }
        return false;
    }

    // The first candidate of a class not given yet; what is given stays given.
    std::size_t firstFree(std::size_t shared) {
        const std::vector<std::size_t>& members = members_[shared];
        std::size_t& next = nextFree_[shared];
        while (next < members.size() && given_[members[next]]) ++next;
        return next < members.size() ? members[next] : candidates_.size();
    }

    // Assignment: the best pairs first (most matched, then least extra, then
    // in order of folder and candidate); every folder on either side is given
    // at most once. A folder's pairs of one score take the first candidate
    // still free among all the classes they name.
    void assign(std::vector<Pair> pairs, std::vector<Handle>& result) {
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
            if (a.matched != b.matched) return a.matched > b.matched;
            if (a.extra != b.extra) return a.extra < b.extra;
            if (a.unlinked != b.unlinked) return a.unlinked < b.unlinked;
            return a.sameContent < b.sameContent;
        });
        for (std::size_t first = 0; first < pairs.size();) {
            std::size_t last = first;
            std::size_t best = candidates_.size();
            while (last < pairs.size() && pairs[last].matched == pairs[first].matched &&
                   pairs[last].extra == pairs[first].extra && pairs[last].unlinked == pairs[first].unlinked) {
                best = std::min(best, firstFree(pairs[last].sameContent));
                ++last;
            }
            std::size_t position = unlinked_[pairs[first].unlinked];
            if (result[position] == WorkingTree::none && best != candidates_.size()) {
                result[position] = candidates_[best];
                given_[best] = true;
                settled_[pairs[first].unlinked] = true;
            }
            first = last;
        }
    }

    // The pairs that share nothing come after every scored pair, by extra
    // (the candidate's whole content), then in order: level by level of
    // extra, each unsettled folder in turn takes its first free candidate
    // of that level. With exact adoption only empty candidates qualify.
    void assignByExtra(std::vector<Handle>& result) {
        std::vector<int> levels;
        for (auto& [title, group] : byTitle_) {
            if (group.claims == 0) continue;
            std::sort(group.candidates.begin(), group.candidates.end(), [&](std::size_t a, std::size_t b) {
                return totals_[a] != totals_[b] ? totals_[a] < totals_[b] : a < b;
            });
            for (std::size_t c : group.candidates) levels.push_back(totals_[c]);
        }
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        std::vector<std::size_t> waiting;
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            if (!settled_[j] && !titles_[j].empty()) waiting.push_back(j);
        }
        // Each folder's place in each of its title's candidates, only ever forward.
        std::vector<std::array<std::size_t, 2>> cursors(unlinked_.size(), {0, 0});
        for (int level : levels) {
            if (waiting.empty() || (!full_ && level > 0)) break;
            std::vector<std::size_t> still;
            for (std::size_t j : waiting) {
                std::size_t best = candidates_.size();
                for (std::size_t t = 0; t < titles_[j].size(); ++t) {
                    const std::vector<std::size_t>& list = titles_[j][t]->candidates;
                    std::size_t& at = cursors[j][t];
                    while (at < list.size() && totals_[list[at]] < level) ++at;
                    for (std::size_t i = at; i < list.size() && totals_[list[i]] == level; ++i) {
                        std::size_t c = list[i];
                        if (given_[c] || std::binary_search(sharing_[j].begin(), sharing_[j].end(), classOf_[c])) continue;
                        best = std::min(best, c);
                        break;
                    }
                    // What is given stays given: the next level's search starts past it.
                    while (at < list.size() && totals_[list[at]] == level && given_[list[at]]) ++at;
                }
                if (best == candidates_.size()) {
                    still.push_back(j);
                    continue;
                }
                result[unlinked_[j]] = candidates_[best];
                given_[best] = true;
            }
            waiting = std::move(still);
        }
    }

    // Every node below a reference folder, in pre-order, by its content keys:
    // one for a folder, one per URL variant for a bookmark.
    std::vector<Alternative> contentAlternatives(Index reference) {
        std::vector<Alternative> alternatives;
        struct Frame {
            Index folder;
            std::size_t next;
            std::uint32_t path;
        };
        std::vector<Frame> pending{{reference, 0, ContentKeyMaker::emptyPath}};
        while (!pending.empty()) {
            Frame& frame = pending.back();
            std::span<const Index> children = context_.desired.children(frame.folder);
            if (frame.next == children.size()) {
                pending.pop_back();
                continue;
            }
            std::uint32_t path = frame.path;
            Index index = children[frame.next++];
            const DesiredIndex::Item& item = context_.desired.item(index);
            Alternative& alternative = alternatives.emplace_back();
            if (item.isFolder()) {
                std::uint32_t childPath = 0;
                alternative.keys[0] = keys_.folder(path, item.titleKey, childPath);
                alternative.count = 1;
                pending.push_back({index, 0, childPath});
                continue;
            }
            for (TextID url : item.urlVariants()) {
                alternative.keys[alternative.count++] = keys_.bookmark(path, item.titleKey, url);
            }
        }
        return alternatives;
    }

    // Every node below a browser folder, claimed or not, counted by content key.
    ContentCounts contentCounts(Handle browserFolder) {
        ContentCounts result;
        std::vector<std::pair<Handle, std::uint32_t>> pending{{browserFolder, ContentKeyMaker::emptyPath}};
        while (!pending.empty()) {
            auto [node, path] = pending.back();
            pending.pop_back();
            run_.tree.forEachChild(node, [&](Handle child) {
                ++result.total;
                if (!run_.tree.isFolder(child)) {
                    ++result.counts[keys_.bookmark(path, run_.comparableTitles[child], run_.tree.url(child))];
                    return;
                }
                std::uint32_t childPath = 0;
                ++result.counts[keys_.folder(path, run_.comparableTitles[child], childPath)];
                pending.emplace_back(child, childPath);
            });
        }
        return result;
    }

    // How many entries find a key still counted, each taking one; the counts
    // are given back afterwards for the next pair.
    static int matchedCount(const std::vector<Alternative>& alternatives, ContentCounts& counts) {
        std::vector<int*> taken;
        int matched = 0;
        for (const Alternative& alternative : alternatives) {
            for (std::uint8_t k = 0; k < alternative.count; ++k) {
                auto found = counts.counts.find(alternative.keys[k]);
                if (found != counts.counts.end() && found->second > 0) {
                    --found->second;
                    taken.push_back(&found->second);
                    ++matched;
                    break;
                }
            }
        }
        for (int* count : taken) ++*count;
        return matched;
    }

    // The candidates of one title key, and how many unlinked folders may take them.
    struct TitleGroup {
        std::vector<std::size_t> candidates;
        std::size_t claims = 0;
    };

    const PlanningRun& run_;
    const PlanContext& context_;
    FolderContents& contents_;
    std::span<const Index> desiredChildren_;
    Handle folder_;
    ContentKeyMaker keys_;
    bool full_;
    std::vector<std::size_t> unlinked_;   // positions in desiredChildren_
    std::vector<Handle> candidates_;      // browser folders
    std::unordered_map<TextID, TitleGroup> byTitle_;
    std::vector<std::vector<TitleGroup*>> titles_;  // by unlinked folder: the groups it may take from
    bool plain_ = false;                            // no separators in the texts compared
    std::vector<int> totals_;                       // by candidate: how many nodes below it
    std::vector<ContentCounts> counts_;             // by candidate, where texts hold separators
    std::unordered_map<ContentKey, std::vector<std::size_t>, ContentKeyHash> holders_;  // key -> classes
    std::vector<std::pair<std::uint64_t, std::size_t>> directHolders_;  // a child's key and a class holding it, ascending
    std::vector<std::vector<std::size_t>> sharing_;  // by unlinked folder: classes with content in common, sorted
    static constexpr std::size_t noClass = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> classOf_;                // by candidate scored
    std::vector<std::vector<std::size_t>> members_;   // by class: its candidates, ascending
    std::vector<std::size_t> nextFree_;               // by class: where its first free candidate may be
    std::vector<bool> given_;    // by candidate
    std::vector<bool> settled_;  // by unlinked folder
};

std::vector<WorkingTree::Handle> PlanningRun::matchFolders(std::span<const Index> desiredChildren,
                                                           Handle folder) const {
    return FolderMatching(*this, *folderContents_, desiredChildren, folder).match();
}

void PlanningRun::contentsChanged(Handle folder) {
    if (!folderContents_) return;
    folderContents_->forget(folder, [&](Handle node) {
        return claimed.contains(node) && !context_->untouchable.contains(node);
    });
}

}  // namespace quendral
