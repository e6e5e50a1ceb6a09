#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "core/planning/desired_index.h"
#include "core/planning/text_table.h"
#include "core/planning/working_tree.h"

namespace quendral {

// What the folder matching compares of reference and browser subtrees,
// learnt once per subtree and kept while one synced pair is reconciled:
// each folder's size, whether any text below it holds one of the content
// keys' separators, a browser folder's contents as one comparable id, and
// how many of a reference folder's contents a browser folder holds.
//
// Without separators in the texts, two content keys are equal exactly when
// their paths of titles and their own texts are, so contents compare level
// by level: all folders of one title below the compared folders of one path
// are compared together. What was learnt below a pair of levels is found
// again, not walked again, when the matching reaches the next level down.
// The counts and ids below hold only for subtrees whose texts are plain.
class FolderContents {
public:
    using Handle = WorkingTree::Handle;
    using Index = DesiredIndex::Index;

    // The tree and titles are the run's own, read as they are at each call.
    FolderContents(const DesiredIndex& desired, const TextTable& texts, const WorkingTree& tree,
                   const std::vector<TextID>& titles);

    // How many nodes stand below the folder.
    std::size_t referenceSize(Index folder);
    std::size_t browserSize(Handle folder);
    // Whether no title key or URL below the folder holds U+0001 or U+0002.
    bool referencePlain(Index folder);
    bool browserPlain(Handle folder);
    // Equal for two browser folders exactly when they hold the same
    // contents (plain texts only).
    std::uint32_t browserContents(Handle folder);
    // How many of the reference folder's contents the browser folder holds,
    // by the score's rules (plain texts only).
    int matched(Index reference, Handle browser);

    // The folder's children changed: what is known of it and of the folders
    // above it is forgotten, up to and including the first that `placed`
    // accepts (a folder the run has placed is never compared again, nor is
    // anything above it).
    void forget(Handle folder, const std::function<bool(Handle)>& placed);

private:
    static constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max();

    // Sequences of words, each kept once and named by a number from 0 on,
    // in shared storage; a sequence can be let go of.
    class Sequences {
    public:
        // The sequence's number, and whether it is new.
        std::pair<std::uint32_t, bool> enter(std::span<const std::uint64_t> words);
        void drop(std::uint32_t number);

    private:
        std::span<const std::uint64_t> words(std::uint32_t number) const {
            return {words_.data() + starts_[number], starts_[number + 1] - starts_[number]};
        }
        static std::uint64_t hash(std::span<const std::uint64_t> words);
        void grow();

        std::vector<std::uint64_t> words_;
        std::vector<std::size_t> starts_{0};  // by number, and one past the last
        std::vector<std::uint64_t> hashes_;   // by number
        std::vector<std::uint32_t> slots_;    // open addressing: a number, empty or dropped
        std::size_t used_ = 0;                // slots not empty
    };

    // A stretch of one of the shared lists below.
    struct Stretch {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    // The folders of one path below compared folders, compared together:
    // their bookmarks (in order, for the reference) and, by title, the
    // groups of their folders.
    struct ReferenceGroup {
        Stretch members;  // in tree order
        Stretch bookmarks;
        Stretch folders;
        bool expanded = false;
    };
    struct ReferenceEntry {
        TextID title;
        std::array<TextID, 2> urls;
        std::uint8_t count;
    };
    struct BrowserGroup {
        Stretch members;    // ascending
        Stretch bookmarks;  // (title key, URL) and how many, ascending
        Stretch folders;
        bool expanded = false;
        std::uint32_t sequence = unknown;  // its members' sequence while current, for two or more
        std::uint32_t contents = unknown;
    };
    using TitledGroup = std::pair<TextID, std::uint32_t>;  // folders' title -> group

    std::uint32_t referenceGroup(std::span<const Index> members);
    std::uint32_t browserGroup(std::span<const Handle> members);
    template <typename MakeGroup>
    std::vector<TitledGroup> gatherByTitle(std::span<const std::pair<TextID, std::uint32_t>> folders,
                                           MakeGroup makeGroup);
    void expandReference(std::uint32_t group);
    void expandBrowser(std::uint32_t group);
    std::span<const TitledGroup> referenceFolders(std::uint32_t group) const;
    std::span<const TitledGroup> browserFolders(std::uint32_t group) const;
    int direct(std::uint32_t reference, std::uint32_t browser);
    void learnReference(Index folder);
    void learnBrowser(Handle folder);
    bool isPlain(TextID text) const;
    void fit(Handle folder);

    const DesiredIndex& desired_;
    const TextTable& texts_;
    const WorkingTree& tree_;
    const std::vector<TextID>& titles_;

    std::vector<std::uint32_t> referenceSizes_;  // by item; unknown until learnt
    std::vector<std::int8_t> referencePlain_;    // by item: -1 until learnt
    std::vector<std::uint32_t> referenceSingles_;  // by item: the group of that folder alone
    std::vector<std::uint32_t> browserSizes_;    // by handle
    std::vector<std::int8_t> browserPlain_;      // by handle
    std::vector<std::uint32_t> browserSingles_;  // by handle, while current

    std::vector<ReferenceGroup> referenceGroups_;
    std::vector<Index> referenceMembers_;
    std::vector<ReferenceEntry> referenceEntries_;
    std::vector<TitledGroup> referenceTitled_;
    std::vector<std::uint32_t> referenceBySequence_;  // groups of two or more, by their members' sequence
    Sequences referenceSequences_;

    std::vector<BrowserGroup> browserGroups_;
    std::vector<Handle> browserMembers_;
    std::vector<std::pair<std::uint64_t, int>> browserBookmarks_;
    std::vector<TitledGroup> browserTitled_;
    std::vector<std::uint32_t> browserBySequence_;
    Sequences browserSequences_;
    // The groups of two or more browser folders that each is in, as lists.
    struct Membership {
        std::uint32_t group;
        std::uint32_t next;
    };
    std::vector<std::uint32_t> firstMembership_;  // by handle
    std::vector<Membership> memberships_;

    Sequences contentSequences_;  // a group's contents as words, its number the contents' id
    // (reference group, browser group) -> matched, open addressing by key + 1.
    std::vector<std::pair<std::uint64_t, int>> matched_;
    std::size_t matchedCount_ = 0;

    // Room reused from call to call.
    std::vector<std::uint64_t> wordsRoom_;
    std::vector<std::pair<TextID, std::uint32_t>> childrenRoom_;
    std::vector<int> leftRoom_;
    std::vector<std::uint32_t> membersRoom_;
    std::vector<std::pair<std::uint32_t, bool>> walkRoom_;

    int* findMatched(std::uint64_t key);
    void enterMatched(std::uint64_t key, int value);
};

}  // namespace quendral
