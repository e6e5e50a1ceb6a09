/*
 * Checks FolderContents, which sizes folders on both sides and scores how many of a reference
 * folder's items a browser folder can match. The check is against a direct model: WrittenKeys
 * spells every item of a subtree as a text key and counts matches greedily. Random trees are built
 * from small pools of titles and URLs that differ only by case, spacing or a trailing slash.
 * Compared indexes both sides and checks every folder pair. The random test then changes the
 * working tree six times, telling FolderContents through forget which folders changed, and checks
 * again after each change.
 */
#include "core/planning/folder_contents.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

using Handle = WorkingTree::Handle;
using Index = DesiredIndex::Index;
using Children = std::vector<BookmarkNode>;

// Spellings that differ only by case or a leading space, so title keys meet near-duplicates.
const std::vector<std::string> titles{"A", "B", " A", "a", "C"};
// Spellings that differ by the case of scheme and host or by a trailing slash, so canonical URL
// variants come into play.
const std::vector<std::string> urls{"https://a.test/1", "HTTPS://A.test/1", "https://b.test", "https://b.test/"};

// The matching rules' content keys written out as texts, and the score
// taken from them as the rules say: the straightforward way, to compare with.
class WrittenKeys {
public:
    // Holds only references, so the desired index, text table, tree and title keys must outlive
    // it; titleKeys_ is indexed by tree handle.
    WrittenKeys(const DesiredIndex& desired, const TextTable& texts, const WorkingTree& tree,
                const std::vector<TextID>& titleKeys)
        : desired_(desired), texts_(texts), tree_(tree), titleKeys_(titleKeys) {}

    // Returns one entry per item of the reference subtree under folder, depth first. A bookmark's
    // entry holds one key per URL variant, path + title + '\x01' + URL. A folder's entry holds the
    // single key path + title + '\x02', and its children's entries follow with that key as their
    // path. For folder "A" holding bookmark "x" at "u", the entries are {"A\x02"} and
    // {"A\x02x\x01u"}.
    std::vector<std::vector<std::string>> alternatives(Index folder, const std::string& path) const {
        std::vector<std::vector<std::string>> result;
        for (Index child : desired_.children(folder)) {
            const DesiredIndex::Item& item = desired_.item(child);
            std::string prefix = path + std::string(texts_.text(item.titleKey));
            if (item.isFolder()) {
                result.push_back({prefix + '\x02'});
                for (auto& inner : alternatives(child, prefix + '\x02')) result.push_back(std::move(inner));
                continue;
            }
            std::vector<std::string> keys;
            for (TextID url : item.urlVariants()) keys.push_back(prefix + '\x01' + std::string(texts_.text(url)));
            result.push_back(std::move(keys));
        }
        return result;
    }

    // Adds to into every key of the browser subtree under folder, built the same way but from the
    // tree's title keys and its one stored URL. A childless folder adds only its own key.
    void count(Handle folder, const std::string& path, std::map<std::string, int>& into) const {
        for (Handle child : tree_.children(folder)) {
            std::string prefix = path + std::string(texts_.text(titleKeys_[child]));
            if (!tree_.isFolder(child)) {
                ++into[prefix + '\x01' + std::string(texts_.text(tree_.url(child)))];
                continue;
            }
            ++into[prefix + '\x02'];
            count(child, prefix + '\x02', into);
        }
    }

    // counts is taken by value, so the decrements leave the caller's map alone. Each entry uses up
    // one count of the first of its keys still available, and the result is how many entries found
    // one. With entries {k} and {k} and k counted once, the result is 1.
    static int matched(const std::vector<std::vector<std::string>>& alternatives, std::map<std::string, int> counts) {
        int result = 0;
        for (const std::vector<std::string>& keys : alternatives) {
            for (const std::string& key : keys) {
                auto found = counts.find(key);
                if (found == counts.end() || found->second == 0) continue;
                --found->second;
                ++result;
                break;
            }
        }
        return result;
    }

private:
    const DesiredIndex& desired_;
    const TextTable& texts_;
    const WorkingTree& tree_;
    const std::vector<TextID>& titleKeys_;
};

class RandomTrees {
public:
    explicit RandomTrees(unsigned seed) : random_(seed) {}

    // bound must be at least 1; the result lies between 0 and bound - 1.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
    const std::string& pick(const std::vector<std::string>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }
    // Makes zero to four items at this level. Above depth 4 each item is a folder with a 45%
    // chance, filled one level down. Ids are side followed by a counter kept across calls, so one
    // RandomTrees never repeats an id within a side.
    Children items(const std::string& side, int depth) {
        Children result;
        for (int count = below(5); count > 0; --count) {
            std::string id = side + std::to_string(next_++);
            if (depth < 4 && below(100) < 45) {
                result.push_back(F(id, pick(titles), items(side, depth + 1)));
            } else {
                result.push_back(B(id, pick(titles), pick(urls)));
            }
        }
        return result;
    }

private:
    std::mt19937 random_;
    int next_ = 1;
};

// Both sides' trees with every folder compared against every folder.
struct Compared {
    // Declared first because members initialise in declaration order, and desired and tree are
    // built from the table; tree shares ownership of it.
    std::shared_ptr<TextTable> texts = std::make_shared<TextTable>();
    // desired keeps pointers into safari's nodes, so a Compared must not be copied or moved once
    // built.
    SafariBookmarks safari;
    DesiredIndex desired{*texts, testCanonicalURL};
    WorkingTree tree;
    std::vector<TextID> titleKeys;

    Compared(SafariBookmarks reference, const ChromeBookmarks& chrome)
        : safari(std::move(reference)), tree(chrome.roots, texts) {
        desired.add({&safari.favoritesBar});
        desired.describeAll([](Index) { return DesiredIndex::Hint{}; });
        // One title key per handle, in handle order, so titleKeys is indexed like the tree.
        for (Handle node = 0; node < tree.handleCount(); ++node) titleKeys.push_back(texts->titleKey(tree.title(node)));
    }

    std::vector<Index> referenceFolders() const {
        std::vector<Index> result;
        for (Index index = 0; index < desired.size(); ++index) {
            if (desired.item(index).isFolder()) result.push_back(index);
        }
        return result;
    }
    std::vector<Handle> browserFolders() const {
        std::vector<Handle> result;
        for (Handle node = 0; node < tree.handleCount(); ++node) {
            // contains skips handles whose nodes are no longer in the tree.
            if (tree.contains(node) && tree.isFolder(node)) result.push_back(node);
        }
        return result;
    }

    // What the contents give against what the written keys give, for every pair.
    void expectAgreement(FolderContents& contents, const std::string& when) const {
        WrittenKeys written(desired, *texts, tree, titleKeys);
        std::map<Handle, std::map<std::string, int>> counts;
        for (Handle folder : browserFolders()) {
            // Fills counts for every browser folder before the pair loops read it.
            written.count(folder, "", counts[folder]);
            int total = 0;
            for (const auto& [key, count] : counts[folder]) total += count;
            // Every item under the folder, at any depth, counts once in its size.
            EXPECT_EQ(contents.browserSize(folder), static_cast<std::size_t>(total)) << when;
            // The random pools hold no separator characters, so every browser folder must be
            // plain.
            EXPECT_TRUE(contents.browserPlain(folder)) << when;
        }
        for (Handle first : browserFolders()) {
            for (Handle second : browserFolders()) {
                // Equal contents must mean equal multisets of keys, checked both ways for every
                // ordered pair, each folder with itself included.
                EXPECT_EQ(contents.browserContents(first) == contents.browserContents(second),
                          counts[first] == counts[second])
                    << when << ": folders " << tree.id(first) << " and " << tree.id(second);
            }
        }
        for (Index reference : referenceFolders()) {
            auto alternatives = written.alternatives(reference, "");
            // One alternatives entry per item of the reference subtree.
            EXPECT_EQ(contents.referenceSize(reference), alternatives.size()) << when;
            for (Handle browser : browserFolders()) {
                // counts[browser] is copied into matched, so each reference folder scores against
                // the browser folder's full counts.
                EXPECT_EQ(contents.matched(reference, browser), WrittenKeys::matched(alternatives, counts[browser]))
                    << when << ": " << desired.item(reference).node->id << " against " << tree.id(browser);
            }
        }
    }
};

TEST(FolderContentsTest, ScoresAsTheWrittenKeysDoAlsoAfterTheTreeChanges) {
    // Thirty fixed seeds make the trees the same on every run.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        RandomTrees trees(seed);
        Children bar = trees.items("r", 0);
        // Reference ids start with "r", while browser ids have no prefix. The browser side gets
        // two trees, made at depths 0 and 1.
        Compared compared(reference(std::move(bar)), profile(trees.items("", 0), trees.items("", 1)));
        FolderContents contents(compared.desired, *compared.texts, compared.tree, compared.titleKeys);
        compared.expectAgreement(contents, "seed " + std::to_string(seed));
        // Moves, retitles and new bookmarks, each told to the contents as the
        // planner tells them; nothing is placed, so all above is forgotten.
        auto never = [](Handle) { return false; };
        for (int change = 0; change < 6; ++change) {
            std::vector<Handle> folders = compared.browserFolders();
            std::vector<Handle> nodes;
            for (Handle node = 0; node < compared.tree.handleCount(); ++node) {
                // Only nodes with a parent are candidates, which leaves out the roots.
                if (compared.tree.contains(node) && compared.tree.parent(node) != WorkingTree::none) nodes.push_back(node);
            }
            if (nodes.empty()) break;
            Handle node = nodes[static_cast<std::size_t>(trees.below(static_cast<int>(nodes.size())))];
            Handle folder = folders[static_cast<std::size_t>(trees.below(static_cast<int>(folders.size())))];
            // Read before the move, since afterwards the node's parent is the new folder.
            Handle from = compared.tree.parent(node);
            switch (trees.below(3)) {
                case 0:
                    // The old and the new parent both change contents, so both are forgotten.
                    compared.tree.move(node, folder, WorkingTree::Position::atEnd());
                    contents.forget(from, never);
                    contents.forget(folder, never);
                    break;
                case 1:
                    // A new title for node changes its parent's contents, and that parent is the
                    // folder forgotten here.
                    compared.titleKeys[node] = compared.texts->titleKey(compared.texts->id(trees.pick(titles)));
                    contents.forget(from, never);
                    break;
                default: {
                    Handle added = compared.tree.add("n" + std::to_string(change), compared.texts->id("A"),
                                                     compared.texts->id(trees.pick(urls)), folder, 0);
                    // The new handle lies past the old end, so titleKeys grows to it, padded with
                    // TextTable::empty, before the key is set.
                    compared.titleKeys.resize(added + 1, TextTable::empty);
                    compared.titleKeys[added] = compared.texts->titleKey(compared.texts->id("A"));
                    contents.forget(folder, never);
                }
            }
            // Checking after each change makes a stale score from before it show up.
            compared.expectAgreement(contents, "seed " + std::to_string(seed) + " change " + std::to_string(change));
        }
    }
}

TEST(FolderContentsTest, TextsWithSeparatorsAreNotPlain) {
    // Separators sit in a reference bookmark title, a folder title and a URL, and in one browser
    // URL. Each makes the folders above it not plain, the bar included, while the empty "C" inside
    // "B" stays plain.
    Compared compared(reference({F("r1", "A", {B("r2", "x\x01y", "https://a.test/")}), F("r3", "B", {F("r4", "C\x02")}),
                                 F("r5", "C", {B("r6", "x", "https://b.test/\x02")})}),
                      profile({F("10", "A", {B("11", "x", "u\x01v")}), F("12", "B", {B("13", "x", "https://a.test/")})}));
    FolderContents contents(compared.desired, *compared.texts, compared.tree, compared.titleKeys);
    std::vector<bool> referencePlain;
    for (Index folder : compared.referenceFolders()) referencePlain.push_back(contents.referencePlain(folder));
    EXPECT_EQ(referencePlain, (std::vector<bool>{false, false, false, true, false}));  // bar, A, B, C (inside B), C
    // The single URL holding '\x01' makes "10" not plain, while "12" holds only ordinary texts.
    EXPECT_FALSE(contents.browserPlain(compared.tree.find("10")));
    EXPECT_TRUE(contents.browserPlain(compared.tree.find("12")));
}

}  // namespace
}  // namespace quendral::testing
