#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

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
        std::string_view title = texts_.text(titleKey);
        ContentKey key = title.find(folderMark) == std::string_view::npos
                             ? ContentKey{extend(path, titleKey), texts_.pairKey(std::string_view(), urlMark)}
                             : literal(path, std::string(title) + folderMark);
        childPath = key.chain;
        return key;
    }

    ContentKey bookmark(std::uint32_t path, TextID titleKey, TextID url) {
        std::string_view title = texts_.text(titleKey);
        std::string_view address = texts_.text(url);
        if (title.find(folderMark) == std::string_view::npos && address.find(folderMark) == std::string_view::npos) {
            return {path, texts_.pairKey(titleKey, urlMark, url)};
        }
        return literal(path, std::string(title) + urlMark + std::string(address));
    }

private:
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

}  // namespace

class PlanningRun::FolderMatching {
public:
    FolderMatching(const PlanningRun& run, std::span<const Index> desiredChildren, Handle folder)
        : run_(run),
          context_(*run.context_),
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
        assign(scorePairs(), result);
        return result;
    }

private:
    // One pair: an unlinked folder (by its position j among them) and a
    // candidate folder (by its position c), with its score.
    struct Pair {
        std::size_t unlinked;
        std::size_t candidate;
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
    // recorded (a folder renamed in the reference still finds its browser folder).
    void findCandidatesByTitle() {
        std::unordered_map<TextID, std::vector<std::size_t>> byTitle;
        for (std::size_t c = 0; c < candidates_.size(); ++c) {
            byTitle[run_.comparableTitles[candidates_[c]]].push_back(c);
        }
        TextTable& texts = *context_.texts;
        positions_.resize(unlinked_.size());
        claims_.assign(candidates_.size(), 0);
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            Index child = desiredChildren_[unlinked_[j]];
            std::vector<TextID> titles{context_.desired.item(child).titleKey};
            const LinkAnalysis::Link* link = context_.analysis.linkFor(child);
            if (full_ && link != nullptr) {
                TextID old = texts.titleKey(texts.id(link->record->chromeTitle));
                if (old != titles.front()) titles.push_back(old);
            }
            for (TextID title : titles) {
                if (auto found = byTitle.find(title); found != byTitle.end()) {
                    positions_[j].insert(positions_[j].end(), found->second.begin(), found->second.end());
                }
            }
            for (std::size_t c : positions_[j]) ++claims_[c];
        }
    }

    // Scoring: how many of the reference folder's contents the browser
    // folder holds (matched) and how much it holds besides (extra).
    std::vector<Pair> scorePairs() {
        std::vector<std::optional<ContentCounts>> counts(candidates_.size());
        std::vector<Pair> pairs;
        for (std::size_t j = 0; j < unlinked_.size(); ++j) {
            if (positions_[j].empty()) continue;
            // With full adoption a pair that nothing else competes for is taken
            // whatever its score, so its contents need not be compared.
            if (full_ && positions_[j].size() == 1 && claims_[positions_[j].front()] == 1) {
                pairs.push_back({j, positions_[j].front(), 0, 0});
                continue;
            }
            std::vector<Alternative> alternatives = contentAlternatives(desiredChildren_[unlinked_[j]]);
            for (std::size_t c : positions_[j]) {
                if (!counts[c]) counts[c] = contentCounts(candidates_[c]);
                // With exact adoption a folder holding more than the reference's
                // folder always keeps something extra.
                if (!full_ && counts[c]->total > static_cast<int>(alternatives.size())) continue;
                int matched = matchedCount(alternatives, *counts[c]);
                int extra = counts[c]->total - matched;
                if (!full_ && extra > 0) continue;
                pairs.push_back({j, c, matched, extra});
            }
        }
        return pairs;
    }

    // Assignment: the best pairs first (most matched, then least extra, then
    // in order); every folder on either side is given at most once.
    void assign(std::vector<Pair> pairs, std::vector<Handle>& result) const {
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
            if (a.matched != b.matched) return a.matched > b.matched;
            if (a.extra != b.extra) return a.extra < b.extra;
            if (a.unlinked != b.unlinked) return a.unlinked < b.unlinked;
            return a.candidate < b.candidate;
        });
        std::vector<bool> given(candidates_.size(), false);
        for (const Pair& pair : pairs) {
            std::size_t position = unlinked_[pair.unlinked];
            if (result[position] != WorkingTree::none || given[pair.candidate]) continue;
            result[position] = candidates_[pair.candidate];
            given[pair.candidate] = true;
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

    const PlanningRun& run_;
    const PlanContext& context_;
    std::span<const Index> desiredChildren_;
    Handle folder_;
    ContentKeyMaker keys_;
    bool full_;
    std::vector<std::size_t> unlinked_;                 // positions in desiredChildren_
    std::vector<Handle> candidates_;                    // browser folders
    std::vector<std::vector<std::size_t>> positions_;   // by unlinked folder: its candidates
    std::vector<int> claims_;                           // by candidate: how many unlinked folders may take it
};

std::vector<WorkingTree::Handle> PlanningRun::matchFolders(std::span<const Index> desiredChildren,
                                                           Handle folder) const {
    return FolderMatching(*this, desiredChildren, folder).match();
}

}  // namespace quendral
