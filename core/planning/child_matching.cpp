#include <algorithm>
#include <optional>

#include "core/planning/planning_run.h"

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

struct Score {
    std::size_t unlinked;   // j: position among the unlinked desired folders
    std::size_t candidate;  // c: position among the candidate browser folders
    int matched;
    int extra;
};

}  // namespace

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

std::vector<Handle> PlanningRun::matchFolders(std::span<const Index> desiredChildren, Handle folder) const {
    const PlanContext& context = *context_;
    std::vector<Handle> result(desiredChildren.size(), WorkingTree::none);
    std::vector<std::size_t> unlinked;
    for (std::size_t i = 0; i < desiredChildren.size(); ++i) {
        Index child = desiredChildren[i];
        if (context.desired.item(child).isFolder() && usableLink(child) == WorkingTree::none) unlinked.push_back(i);
    }
    if (unlinked.empty()) return result;
    std::vector<Handle> candidates;
    tree.forEachChild(folder, [&](Handle node) {
        if (isAvailable(node, true)) candidates.push_back(node);
    });
    if (candidates.empty()) return result;
    std::unordered_map<TextID, std::vector<std::size_t>> byTitle;
    for (std::size_t c = 0; c < candidates.size(); ++c) byTitle[comparableTitles[candidates[c]]].push_back(c);

    TextTable& texts = *context.texts;
    ContentKeyMaker keys(texts);
    bool full = context.options.adoption == AdoptionPolicy::full;

    auto alternativesOf = [&](Index reference) {
        std::vector<Alternative> alternatives;
        struct Frame {
            Index folder;
            std::size_t next;
            std::uint32_t path;
        };
        std::vector<Frame> pending{{reference, 0, ContentKeyMaker::emptyPath}};
        while (!pending.empty()) {
            Frame& frame = pending.back();
            std::span<const Index> children = context.desired.children(frame.folder);
            if (frame.next == children.size()) {
                pending.pop_back();
                continue;
            }
            std::uint32_t path = frame.path;
            Index index = children[frame.next++];
            const DesiredIndex::Item& item = context.desired.item(index);
            Alternative& alternative = alternatives.emplace_back();
            if (item.isFolder()) {
                std::uint32_t childPath = 0;
                alternative.keys[0] = keys.folder(path, item.titleKey, childPath);
                alternative.count = 1;
                pending.push_back({index, 0, childPath});
                continue;
            }
            for (TextID url : item.urlVariants()) alternative.keys[alternative.count++] = keys.bookmark(path, item.titleKey, url);
        }
        return alternatives;
    };

    auto countsOf = [&](Handle browserFolder) {
        ContentCounts result;
        std::vector<std::pair<Handle, std::uint32_t>> pending{{browserFolder, ContentKeyMaker::emptyPath}};
        while (!pending.empty()) {
            auto [node, path] = pending.back();
            pending.pop_back();
            tree.forEachChild(node, [&](Handle child) {
                ++result.total;
                if (!tree.isFolder(child)) {
                    ++result.counts[keys.bookmark(path, comparableTitles[child], tree.url(child))];
                    return;
                }
                std::uint32_t childPath = 0;
                ++result.counts[keys.folder(path, comparableTitles[child], childPath)];
                pending.emplace_back(child, childPath);
            });
        }
        return result;
    };

    std::vector<std::vector<std::size_t>> positions(unlinked.size());
    std::vector<int> claims(candidates.size(), 0);
    for (std::size_t j = 0; j < unlinked.size(); ++j) {
        Index child = desiredChildren[unlinked[j]];
        std::vector<TextID> titles{context.desired.item(child).titleKey};
        const LinkAnalysis::Link* link = context.analysis.linkFor(child);
        if (full && link != nullptr) {
            TextID old = texts.titleKey(texts.id(link->record->chromeTitle));
            if (old != titles.front()) titles.push_back(old);
        }
        for (TextID title : titles) {
            if (auto found = byTitle.find(title); found != byTitle.end()) {
                positions[j].insert(positions[j].end(), found->second.begin(), found->second.end());
            }
        }
        for (std::size_t c : positions[j]) ++claims[c];
    }

    std::vector<std::optional<ContentCounts>> counts(candidates.size());
    std::vector<Score> scores;
    std::vector<int*> undo;
    for (std::size_t j = 0; j < unlinked.size(); ++j) {
        if (positions[j].empty()) continue;
        // With full adoption a pair that nothing else competes for is taken
        // whatever its score, so its contents need not be compared.
        if (full && positions[j].size() == 1 && claims[positions[j].front()] == 1) {
            scores.push_back({j, positions[j].front(), 0, 0});
            continue;
        }
        std::vector<Alternative> alternatives = alternativesOf(desiredChildren[unlinked[j]]);
        for (std::size_t c : positions[j]) {
            if (!counts[c]) counts[c] = countsOf(candidates[c]);
            // With exact adoption a folder holding more than the reference's
            // folder always keeps something extra.
            if (!full && counts[c]->total > static_cast<int>(alternatives.size())) continue;
            // Take what the alternatives match, then put it back for the next pair.
            int matched = 0;
            for (const Alternative& alternative : alternatives) {
                for (std::uint8_t k = 0; k < alternative.count; ++k) {
                    auto found = counts[c]->counts.find(alternative.keys[k]);
                    if (found != counts[c]->counts.end() && found->second > 0) {
                        --found->second;
                        undo.push_back(&found->second);
                        ++matched;
                        break;
                    }
                }
            }
            for (int* count : undo) ++*count;
            undo.clear();
            int extra = counts[c]->total - matched;
            if (!full && extra > 0) continue;
            scores.push_back({j, c, matched, extra});
        }
    }
    std::sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) {
        if (a.matched != b.matched) return a.matched > b.matched;
        if (a.extra != b.extra) return a.extra < b.extra;
        if (a.unlinked != b.unlinked) return a.unlinked < b.unlinked;
        return a.candidate < b.candidate;
    });
    std::vector<bool> given(candidates.size(), false);
    for (const Score& score : scores) {
        std::size_t position = unlinked[score.unlinked];
        if (result[position] != WorkingTree::none || given[score.candidate]) continue;
        result[position] = candidates[score.candidate];
        given[score.candidate] = true;
    }
    return result;
}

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

Handle PlanningRun::takeFrom(const std::vector<Handle>* list, std::size_t& front) const {
    if (list == nullptr) return WorkingTree::none;
    // What is unavailable now stays so for the rest of the pass.
    while (front < list->size() && !isAvailable((*list)[front], false)) ++front;
    return front < list->size() ? (*list)[front] : WorkingTree::none;
}

Handle PlanningRun::takeFromContent(const std::vector<Handle>* list) {
    if (list == nullptr) return WorkingTree::none;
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
    if (context.options.adoption == AdoptionPolicy::exactOnly) return WorkingTree::none;

    const LinkAnalysis::Link* link = context.analysis.linkFor(child);
    if (link != nullptr && context.analysis.resolvedNode(child) == WorkingTree::none && link->record->chromeURL) {
        // The old link's browser content, wherever it lies now (a node the browser re-created).
        const LinkRecord& record = *link->record;
        std::uint64_t key = texts.pairKey(texts.titleKey(texts.id(record.chromeTitle)), '\0', texts.id(*record.chromeURL));
        std::optional<double> date = record.chromeDateAdded;
        Handle found = takeFromContent(context.bookmarksByContent->list(key, date, folder));
        if (found == WorkingTree::none) found = takeFromContent(context.bookmarksByContent->list(key, date));
        if (found != WorkingTree::none) return found;
    }
    for (TextID url : item.urlVariants()) {
        Handle found = take(index.byURL, url);
        if (found != WorkingTree::none) return found;
    }
    if (auto relocation = relocations.find(child); relocation != relocations.end()) {
        if (isAvailable(relocation->second, false)) return relocation->second;
    }
    return WorkingTree::none;
}

}  // namespace quendral
