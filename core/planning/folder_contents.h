#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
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

    // The folders of one path below compared folders, compared together.
    struct ReferenceEntry {
        TextID title;
        std::array<TextID, 2> urls;
        std::uint8_t count;
    };
    struct ReferenceGroup {
        std::vector<Index> members;  // in tree order
        bool expanded = false;
        std::vector<ReferenceEntry> bookmarks;               // the members' bookmarks, in order
        std::vector<std::pair<TextID, std::uint32_t>> folders;  // by title: the group of the members' folders of that title
    };
    struct BrowserGroup {
        std::vector<Handle> members;  // ascending
        bool expanded = false;
        bool current = true;  // false once something below changed
        std::vector<std::pair<std::uint64_t, int>> bookmarks;    // (title key, URL) and how many, ascending
        std::vector<std::pair<TextID, std::uint32_t>> folders;  // by title, as above
        std::uint32_t contents = unknown;
    };
    template <typename Member>
    struct MembersHash {
        std::size_t operator()(const std::vector<Member>& members) const;
    };

    std::uint32_t referenceGroup(std::vector<Index> members);
    std::uint32_t browserGroup(std::vector<Handle> members);
    void expandReference(std::uint32_t group);
    void expandBrowser(std::uint32_t group);
    int direct(std::uint32_t reference, std::uint32_t browser) const;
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
    std::vector<std::uint32_t> browserSizes_;    // by handle
    std::vector<std::int8_t> browserPlain_;      // by handle
    std::vector<ReferenceGroup> referenceGroups_;
    std::unordered_map<std::vector<Index>, std::uint32_t, MembersHash<Index>> referenceGroupIDs_;
    std::vector<BrowserGroup> browserGroups_;
    std::unordered_map<std::vector<Handle>, std::uint32_t, MembersHash<Handle>> browserGroupIDs_;  // current ones only
    std::unordered_map<Handle, std::vector<std::uint32_t>> groupsOf_;  // browser folder -> groups it is in
    std::unordered_map<std::vector<std::uint64_t>, std::uint32_t, MembersHash<std::uint64_t>> contentIDs_;
    std::unordered_map<std::uint64_t, int> matched_;  // (reference group, browser group) -> matched
};

}  // namespace quendral
