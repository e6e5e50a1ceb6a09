/*
 * Tests TwoWayMerge, which merges a reference bookmark profile with a target profile using the
 * link records and stored structure of the last sync. It also tests the helpers writableReference,
 * identityLinks and structure. Helpers build a synced pair, whose target copies the reference with
 * ids "9"+id and rising dates, then edit either tree in place and compare the merged desired tree
 * as text through describe. Table cases pin each rule for edits on one side or both, error cases
 * pin the thrown TwoWayMergeError, and deep chains check depth. Seeded random scenarios check
 * invariants and that planning the reference toward the merge settles in one round.
 */
#include "core/planning/two_way_merge.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "core/planning/safari_to_chrome_planner.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/fake_browser.h"

namespace quendral {
namespace {

using Links = TwoWayMerge::Links;
using IDs = TwoWayMerge::IDs;

// Folders with this title are writer markers; cases place them at different depths to show which
// ones the merge and its helpers leave out.
const std::string markerTitle = "Quendral · Studio (0a1b2c3d)";

using testing::B;
using testing::F;
using testing::profile;  // roots "1" bar, "2" other and "3" mobile

// syncing stays nullopt unless a case sets it, as the writable-reference cases do to tell roots of
// one type apart.
ChromeBookmarks::Root root(std::string id, std::string type, std::vector<BookmarkNode> children,
                           std::optional<bool> syncing = std::nullopt) {
    return ChromeBookmarks::Root{F(std::move(id), type, std::move(children)), std::move(type), syncing};
}

// "id:title@url" for a bookmark, "id:title{...}" for a folder.
std::string describe(const std::vector<BookmarkNode>& nodes) {
    std::string text;
    for (const BookmarkNode& node : nodes) {
        if (!text.empty()) text += ' ';
        text += node.id + ':' + node.title;
        // Bookmarks print "@url" and folders print their children in braces, so an empty folder
        // shows as "{}".
        text += node.url ? '@' + *node.url : '{' + describe(node.children) + '}';
    }
    return text;
}
std::string describe(const SafariBookmarks& tree) {
    // Prints the bar's children, then a bar, then the root items; the menu is not printed.
    return describe(tree.favoritesBar.children) + " | " + describe(tree.rootItems);
}

// --- Editing a profile's tree in tests ------------------------------------

std::vector<BookmarkNode>* childListHolding(std::vector<BookmarkNode>& list, const std::string& id,
                                            std::size_t& index) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            index = i;
            return &list;
        }
        // Depth-first: a node's children are searched before its later siblings, and index is set
        // only when the id is found.
        if (auto* found = childListHolding(list[i].children, id, index)) return found;
    }
    return nullptr;
}

BookmarkNode* findNode(std::vector<BookmarkNode>& list, const std::string& id) {
    std::size_t index = 0;
    std::vector<BookmarkNode>* holder = childListHolding(list, id, index);
    return holder ? &(*holder)[index] : nullptr;
}

BookmarkNode* findNode(ChromeBookmarks& tree, const std::string& id) {
    for (auto& root : tree.roots) {
        // Root folders are matched on their own id first, so "1" or "2" names the bar or other
        // root; take searches only inside roots and so never removes a root.
        if (root.folder.id == id) return &root.folder;
        if (BookmarkNode* node = findNode(root.folder.children, id)) return node;
    }
    return nullptr;
}

BookmarkNode take(ChromeBookmarks& tree, const std::string& id) {
    for (auto& root : tree.roots) {
        std::size_t index = 0;
        if (auto* holder = childListHolding(root.folder.children, id, index)) {
            BookmarkNode node = std::move((*holder)[index]);
            holder->erase(holder->begin() + static_cast<std::ptrdiff_t>(index));
            return node;
        }
    }
    // A missing id fails the test but still returns a default node so the caller can go on.
    ADD_FAILURE() << "no node " << id;
    return {};
}

// index -1 appends.
void put(ChromeBookmarks& tree, const std::string& parent, int index, BookmarkNode node) {
    auto& children = findNode(tree, parent)->children;
    // A negative index appends and an index past the end is clamped to an append; the parent must
    // exist in the tree.
    auto at = index < 0 ? children.end() : children.begin() + std::min<std::ptrdiff_t>(index, children.size());
    children.insert(at, std::move(node));
}

void moveNode(ChromeBookmarks& tree, const std::string& id, const std::string& parent, int index) {
    // The parent must not lie inside the moved node, because after take that subtree is no longer
    // in the tree.
    put(tree, parent, index, take(tree, id));
}

void retitle(ChromeBookmarks& tree, const std::string& id, std::string title) { findNode(tree, id)->title = title; }
void readdress(ChromeBookmarks& tree, const std::string& id, std::string url) { findNode(tree, id)->url = url; }

void visit(const std::vector<BookmarkNode>& list, const std::function<void(const BookmarkNode&)>& each) {
    for (const BookmarkNode& node : list) {
        // Pre-order: each node is seen before its children.
        each(node);
        visit(node.children, each);
    }
}

// --- A reference and a target as a sync leaves them ----------------------

// The target mirrors the reference with ids "9" + reference id, and dated
// nodes; links and stored structure are what the sync stored.
struct Synced {
    ChromeBookmarks reference;
    ChromeBookmarks target;
    Links links;
    TwoWayMerge::Structure structure;
};

// The mirror of reference node "12" is target node "912".
std::string targetIDOf(const std::string& referenceID) { return "9" + referenceID; }

std::vector<BookmarkNode> mirrored(std::vector<BookmarkNode> nodes, double& clock) {
    for (BookmarkNode& node : nodes) {
        node.id = targetIDOf(node.id);
        // The clock runs from 1001 in pre-order and carries across roots, so each mirrored node
        // gets its own date, which the records store and the merge compares.
        node.dateAdded = clock += 1;
        node.children = mirrored(std::move(node.children), clock);
    }
    return nodes;
}

// Uses only the bar root and the other root's children; a mobile root is ignored and the menu
// stays nullopt. Without a bar root the shape still gets a bar with id "1".
SafariBookmarks referenceShape(const ChromeBookmarks& writable) {
    const auto* bar = writable.root(ChromeFolderType::bookmarksBar);
    const auto* other = writable.root(ChromeFolderType::other);
    return SafariBookmarks(bar ? bar->folder : F("1", "bar"), std::nullopt,
                           other ? other->folder.children : std::vector<BookmarkNode>{});
}

Synced synced(ChromeBookmarks reference) {
    Synced result{reference, reference, {}, {}};
    double clock = 1000;
    // Only children are mirrored, so the root folders keep ids "1", "2" and "3" on both sides.
    for (auto& root : result.target.roots) root.folder.children = mirrored(std::move(root.folder.children), clock);
    IDs linked;
    for (auto& root : result.reference.roots) {
        visit(root.folder.children, [&](const BookmarkNode& node) {
            // The lookup always succeeds, because every reference node was mirrored just above.
            const BookmarkNode& mirror = *findNode(result.target, targetIDOf(node.id));
            // Each record pairs the reference id with its mirror and holds both sides' title and
            // address at sync time, plus the mirror's date.
            result.links[node.id] = LinkRecord{mirror.id, node.title, node.url, mirror.title, mirror.url, mirror.dateAdded};
            linked.insert(node.id);
        });
    }
    // Every reference node is linked, so the structure covers the whole reference.
    result.structure = TwoWayMerge::structure(referenceShape(result.reference), linked);
    return result;
}

ChromeBookmarks baseReference() {
    return profile({B("10", "A", "a"), F("11", "F", {B("12", "B", "b"), B("13", "C", "c")}), B("14", "D", "d")},
                   {B("20", "E", "e"), F("21", "G", {B("22", "H", "h")})});
}

const std::string unchanged = "10:A@a 11:F{12:B@b 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}";

std::optional<TwoWayMerge> mergeOf(const Synced& state, const IDs& untouchable = {}) {
    return TwoWayMerge::merge(state.reference, state.target, state.links, state.structure, untouchable);
}

// --- Edits on one side or both -----------------------------------------------

struct MergeCase {
    std::string name;
    std::function<void(Synced&)> edit;
    std::string desired;
    IDs takenFromTarget = {};
    // trusted defaults to 8, the number of nodes in baseReference, all of them linked.
    int trusted = 8;
    int lost = 0;
    IDs untouchable = {};

    friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }
};

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, MergesBothSides) {
    const MergeCase& c = GetParam();
    Synced state = synced(baseReference());
    c.edit(state);
    std::optional<TwoWayMerge> merge = mergeOf(state, c.untouchable);
    ASSERT_TRUE(merge);
    EXPECT_EQ(describe(merge->desired), c.desired);
    EXPECT_EQ(merge->takenFromTarget, c.takenFromTarget);
    EXPECT_EQ(merge->trustedLinks, c.trusted);
    EXPECT_EQ(merge->lostLinks, c.lost);
    // With links in place no case adopts a target node by content.
    EXPECT_TRUE(merge->adopted.empty());
    // Every case expects the desired bar to keep id "1" and title "Bookmarks bar", with no date
    // and no menu.
    EXPECT_EQ(merge->desired.favoritesBar.id, "1");
    EXPECT_EQ(merge->desired.favoritesBar.title, "Bookmarks bar");
    EXPECT_FALSE(merge->desired.favoritesBar.dateAdded);
    EXPECT_FALSE(merge->desired.bookmarksMenu);
}

// Each case edits the freshly synced base pair and gives the expected desired tree, where "t:"
// plus a target id marks an item found only on the target. Deleting on the reference drops trusted
// to 7; deleting on the target, or breaking a record, also counts the record as lost.
INSTANTIATE_TEST_SUITE_P(
    TwoWayMerge, MergeCases,
    ::testing::Values(
        MergeCase{"NothingChanged", [](Synced&) {}, unchanged},
        MergeCase{"TitleChangedOnTheTarget", [](Synced& s) { retitle(s.target, "912", "B2"); },
                  "10:A@a 11:F{12:B2@b 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {"12"}},
        MergeCase{"TitleChangedOnBothSides",
                  [](Synced& s) {
                      // Both sides retitled 12: the reference title wins and 12 is not listed in
                      // takenFromTarget.
                      retitle(s.target, "912", "B2");
                      retitle(s.reference, "12", "B1");
                  },
                  "10:A@a 11:F{12:B1@b 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}"},
        MergeCase{"TitleOnTheTargetAddressOnTheReference",
                  [](Synced& s) {
                      // A change on each side of one item, even in different fields, keeps the
                      // reference version whole: B2 is dropped and b1 kept.
                      retitle(s.target, "912", "B2");
                      readdress(s.reference, "12", "b1");
                  },
                  "10:A@a 11:F{12:B@b1 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}"},
        MergeCase{"AddressAndTitleChangedOnTheTarget",
                  [](Synced& s) {
                      // Target edits on two different items are both taken, and both ids appear in
                      // takenFromTarget.
                      readdress(s.target, "912", "b2");
                      retitle(s.target, "911", "F2");
                  },
                  "10:A@a 11:F2{12:B@b2 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {"11", "12"}},
        MergeCase{"DeletedOnTheReferenceOnly", [](Synced& s) { take(s.reference, "12"); },
                  "10:A@a 11:F{13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7},
        MergeCase{"DeletedOnTheReferenceChangedOnTheTarget",
                  [](Synced& s) {
                      // Deleted on the reference but changed on the target, the node returns at
                      // its old place as target-only t:912, not as 12.
                      take(s.reference, "12");
                      retitle(s.target, "912", "B2");
                  },
                  "10:A@a 11:F{t:912:B2@b 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7},
        MergeCase{"DeletedOnTheReferenceMovedOnTheTarget",
                  [](Synced& s) {
                      // A move counts as a change too: 912 comes back at its new place, the end of
                      // other.
                      take(s.reference, "12");
                      moveNode(s.target, "912", "2", -1);
                  },
                  "10:A@a 11:F{13:C@c} 14:D@d | 20:E@e 21:G{22:H@h} t:912:B@b", {}, 7},
        MergeCase{"DeletedOnTheTargetOnly", [](Synced& s) { take(s.target, "912"); },
                  "10:A@a 11:F{13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7, 1},
        MergeCase{"DeletedOnTheTargetChangedOnTheReference",
                  [](Synced& s) {
                      // The target deletion loses the record, yet the reference edit keeps 12 in
                      // the result.
                      take(s.target, "912");
                      retitle(s.reference, "12", "B1");
                  },
                  "10:A@a 11:F{12:B1@b 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7, 1},
        MergeCase{"FolderDeletedOnTheTargetHoldsANewReferenceItem",
                  [](Synced& s) {
                      // The target deleted folder 911 with 912 and 913 while the reference put 15
                      // inside it. Folder 11 stays to hold 15, its old children go, and all three
                      // records count as lost, leaving 5 trusted.
                      take(s.target, "911");
                      put(s.reference, "11", 1, B("15", "X", "x"));
                  },
                  "10:A@a 11:F{15:X@x} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 5, 3},
        MergeCase{"FolderDeletedOnTheReferenceGetsANewTargetItem",
                  [](Synced& s) {
                      // The reverse: the folder comes back from the target as t:911 only to hold
                      // 950, and the unchanged 912 and 913 stay deleted.
                      take(s.reference, "11");
                      put(s.target, "911", -1, B("950", "X", "x"));
                  },
                  "10:A@a t:911:F{t:950:X@x} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 5},
        MergeCase{"MovedOnTheTargetOnly", [](Synced& s) { moveNode(s.target, "922", "911", 0); },
                  "10:A@a 11:F{22:H@h 12:B@b 13:C@c} 14:D@d | 20:E@e 21:G{}"},
        MergeCase{"MovedOnBothSides",
                  [](Synced& s) {
                      // Both sides moved 22, and the reference's place for it wins.
                      moveNode(s.target, "922", "911", 0);
                      moveNode(s.reference, "22", "1", -1);
                  },
                  "10:A@a 11:F{12:B@b 13:C@c} 14:D@d 22:H@h | 20:E@e 21:G{}"},
        MergeCase{"FoldersMovedIntoEachOther",
                  [](Synced& s) {
                      // Each side moved one folder into the other folder's counterpart. Taking
                      // both moves would make a loop, so the reference move stands and the
                      // target's is dropped.
                      moveNode(s.reference, "21", "11", -1);
                      moveNode(s.target, "911", "921", -1);
                  },
                  "10:A@a 11:F{12:B@b 13:C@c 21:G{22:H@h}} 14:D@d | 20:E@e"},
        MergeCase{"ReorderedOnTheTargetWhileTheReferenceAdds",
                  [](Synced& s) {
                      // The target reorders the bar to 14, 11, 10 while the reference inserts 15
                      // after 10. The target order is kept, and 15 follows 10, its predecessor on
                      // the reference.
                      moveNode(s.target, "914", "1", 0);
                      moveNode(s.target, "910", "1", -1);
                      put(s.reference, "1", 1, B("15", "X", "x"));
                  },
                  "14:D@d 11:F{12:B@b 13:C@c} 10:A@a 15:X@x | 20:E@e 21:G{22:H@h}"},
        MergeCase{"ReorderedOnBothSides",
                  [](Synced& s) {
                      // Both sides reordered the bar, and the reference order 14, 10, 11 wins.
                      moveNode(s.reference, "14", "1", 0);
                      moveNode(s.target, "910", "1", -1);
                  },
                  "14:D@d 10:A@a 11:F{12:B@b 13:C@c} | 20:E@e 21:G{22:H@h}"},
        MergeCase{"NewTargetItemsKeepTheirPlace",
                  [](Synced& s) {
                      // New target items keep their place among linked siblings: 950 lands between
                      // 12 and 13, and linked 10 follows into the new folder 951 after 952.
                      put(s.target, "911", 1, B("950", "N", "n"));
                      put(s.target, "1", 0, F("951", "M", {B("952", "O", "o")}));
                      moveNode(s.target, "910", "951", -1);
                  },
                  "t:951:M{t:952:O@o 10:A@a} 11:F{12:B@b t:950:N@n 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}"},
        MergeCase{"UntouchableOnlyDirectlyInOther",
                  [](Synced& s) {
                      // Only 960, which sits directly in other, is left out; the untouchable 961
                      // and 962 sit elsewhere and still come through as target-only items.
                      put(s.target, "2", 0, F("960", markerTitle));
                      put(s.target, "921", -1, F("961", "K"));
                      put(s.target, "1", -1, F("962", "L"));
                  },
                  "10:A@a 11:F{12:B@b 13:C@c} 14:D@d t:962:L{} | 20:E@e 21:G{22:H@h t:961:K{}}", {}, 8, 0,
                  {"960", "961", "962"}},
        MergeCase{"WriterMarkersOfTheReference",
                  [](Synced& s) {
                      // Of the reference's marker folders, 31 in the bar stays in the result and
                      // 30 directly in other does not.
                      put(s.reference, "2", 0, F("30", markerTitle));
                      put(s.reference, "1", -1, F("31", markerTitle));
                  },
                  "10:A@a 11:F{12:B@b 13:C@c} 14:D@d 31:" + markerTitle + "{} | 20:E@e 21:G{22:H@h}"},
        MergeCase{"LinkWithAnotherDateIsLost",
                  [](Synced& s) { findNode(s.target, "912")->dateAdded = 5; },
                  "10:A@a 11:F{t:912:B@b 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7, 1},
        MergeCase{"LinkToANodeOfTheOtherKindIsLost",
                  [](Synced& s) {
                      // A record is not trusted when its target node now has a different date (the
                      // case above) or another kind (here a folder with the same id and date). 12
                      // is then dropped, and the node shows as t:912.
                      take(s.target, "912");
                      put(s.target, "911", 0, BookmarkNode("912", "B", std::nullopt, {}, s.links["12"].chromeDateAdded));
                  },
                  "10:A@a 11:F{t:912:B{} 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7, 1},
        // Two records naming one target node: the second reference item is
        // kept, not taken as deleted on the target.
        MergeCase{"TwoRecordsNameOneTargetNode",
                  [](Synced& s) {
                      // Record 13 now names 912 with 12's date. 12 keeps 912, 13 stays as a
                      // reference item, and 913, which no record names now, appears as t:913.
                      s.links["13"].chromeID = "912";
                      s.links["13"].chromeDateAdded = s.links["12"].chromeDateAdded;
                  },
                  "10:A@a 11:F{12:B@b t:913:C@c 13:C@c} 14:D@d | 20:E@e 21:G{22:H@h}", {}, 7, 1},
        MergeCase{"OrphanRecordOfADeletedItemCountsNowhere",
                  [](Synced& s) {
                      // A record for an id found in neither tree is ignored: the tree is
                      // unchanged, trusted stays 8 and lost stays 0.
                      s.links["99"] = LinkRecord{"999", "Z", "z", "Z", "z", 1.0};
                  },
                  unchanged}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// With no records and no structure, nodes pair by equal content only under paired parents. 10, 11
// and 12 adopt 910, 911 and 912. 915 (a second A@a), 920 (another address) and 922 (under the
// unpaired 921) stay target-only, keyed in fromTarget by "t:" plus their id.
TEST(TwoWayMergeTest, WithoutLinksPairsEqualContentUnderPairedParents) {
    ChromeBookmarks reference = profile({B("10", "A", "a"), F("11", "F", {B("12", "B", "b")})},
                                        {B("20", "E", "e")});
    ChromeBookmarks target = profile(
        {B("910", "A", "a"), F("911", "F", {B("912", "B", "b"), B("913", "N", "n")}), B("915", "A", "a")},
        {B("920", "E", "e2"), F("921", "G", {B("922", "B", "b")})});
    // std::nullopt is passed as the structure, since no earlier sync exists.
    std::optional<TwoWayMerge> merge = TwoWayMerge::merge(reference, target, {}, std::nullopt, {});
    ASSERT_TRUE(merge);
    EXPECT_EQ(describe(merge->desired),
              "10:A@a 11:F{12:B@b t:913:N@n} t:915:A@a | t:920:E@e2 t:921:G{t:922:B@b} 20:E@e");
    EXPECT_EQ(merge->adopted, (TextMap<std::string>{{"10", "910"}, {"11", "911"}, {"12", "912"}}));
    EXPECT_EQ(merge->fromTarget, (TextMap<std::string>{{"t:913", "913"}, {"t:915", "915"}, {"t:920", "920"},
                                                       {"t:921", "921"}, {"t:922", "922"}}));
    EXPECT_EQ(merge->trustedLinks, 0);
    EXPECT_EQ(merge->lostLinks, 0);
    EXPECT_TRUE(merge->takenFromTarget.empty());
}

// Composed and decomposed forms of the title and address count as the same text, so the target is
// not seen as changed and the record stays trusted.
TEST(TwoWayMergeTest, CanonicallyEqualTextsAreEqual) {
    Synced state = synced(profile({B("10", "Caf\u00e9", "https://x/\u00e9")}, {}));
    retitle(state.target, "910", "Cafe\u0301");
    readdress(state.target, "910", "https://x/e\u0301");
    std::optional<TwoWayMerge> merge = mergeOf(state);
    ASSERT_TRUE(merge);
    EXPECT_TRUE(merge->takenFromTarget.empty());
    EXPECT_EQ(merge->trustedLinks, 1);
}

struct NoMergeCase {
    std::string name;
    ChromeBookmarks reference;
    ChromeBookmarks target;
    TwoWayMergeError error;
    bool linked = true;

    friend void PrintTo(const NoMergeCase& c, std::ostream* out) { *out << c.name; }
};

class NoMergeCases : public ::testing::TestWithParam<NoMergeCase> {};

TEST_P(NoMergeCases, GiveNoMergeAndSayWhy) {
    const NoMergeCase& c = GetParam();
    // Records are built against the reference's own mirror, not c.target, so the target nodes they
    // name may be absent from c.target.
    Synced state = synced(c.reference);
    // Cases with linked false merge with no records or structure at all.
    if (!c.linked) state = Synced{c.reference, c.target, {}, {}};
    try {
        TwoWayMerge::merge(c.reference, c.target, state.links, state.structure, {});
        ADD_FAILURE() << "merged";
    } catch (const TwoWayMergeError& error) {
        // Errors compare with ==, so the case checks both the kind and its argument, such as the
        // folder type or the id.
        EXPECT_EQ(error, c.error) << error.what();
    }
}

ChromeBookmarks withoutRoot(ChromeBookmarks tree, std::size_t index) {
    tree.roots.erase(tree.roots.begin() + static_cast<std::ptrdiff_t>(index));
    return tree;
}

// A missing bar or other root on either side throws an error naming that type. Reference ids that
// read as a container name or as a "t:" name are rejected, and so is a target id that reads as a
// container name.
INSTANTIATE_TEST_SUITE_P(
    TwoWayMerge, NoMergeCases,
    ::testing::Values(
        NoMergeCase{"ReferenceWithoutOther", withoutRoot(baseReference(), 1), baseReference(),
                    TwoWayMergeError::missingReferenceFolder(ChromeFolderType::other)},
        NoMergeCase{"ReferenceWithoutBar", withoutRoot(baseReference(), 0), baseReference(),
                    TwoWayMergeError::missingReferenceFolder(ChromeFolderType::bookmarksBar)},
        NoMergeCase{"TargetWithoutBar", baseReference(), withoutRoot(baseReference(), 0),
                    TwoWayMergeError::missingTargetFolder(ChromeFolderType::bookmarksBar)},
        NoMergeCase{"TargetWithoutOther", baseReference(), withoutRoot(baseReference(), 1),
                    TwoWayMergeError::missingTargetFolder(ChromeFolderType::other)},
        // The folder 40 met again inside its own child: its parents loop.
        NoMergeCase{"TargetParentsLoop", baseReference(),
                    profile({F("40", "P", {F("41", "Q", {F("40", "P")})})}, {}), TwoWayMergeError::unplaceableItems()},
        // New reference items under a folder whose id a later bookmark reuses:
        // the repair would bring 32 back and drop it again for ever.
        NoMergeCase{"ReferenceParentIsABookmark",
                    profile({F("31", "P", {F("32", "Q", {B("33", "R", "r")})})}, {B("31", "S", "s")}),
                    profile({}, {}), TwoWayMergeError::unplaceableItems(), false},
        NoMergeCase{"ReferenceIDReadsAsAContainer", profile({B("bar", "A", "a")}, {}), profile({}, {}),
                    TwoWayMergeError::reservedReferenceIdentifier("bar")},
        NoMergeCase{"ReferenceIDReadsAsTargetOnly", profile({B("t:5", "A", "a")}, {}), profile({}, {}),
                    TwoWayMergeError::reservedReferenceIdentifier("t:5")},
        NoMergeCase{"TargetIDReadsAsAContainer", profile({}, {}), profile({}, {B("other", "A", "a")}),
                    TwoWayMergeError::reservedTargetIdentifier("other")}),
    [](const ::testing::TestParamInfo<NoMergeCase>& info) { return info.param.name; });

// Deep chains of folders: the merge neither recurses nor brings a deleted
// chain back one level at a time.
constexpr int chainDepth = 20000;

// Folders `prefix` + depth down to `prefix` + 1, holding `bottom` at the end.
BookmarkNode chain(const std::string& prefix, std::vector<BookmarkNode> bottom) {
    // Built bottom-up in a loop rather than recursively, so 20000 levels use no deep stack; the
    // top folder is prefix + chainDepth.
    BookmarkNode node = F(prefix + "1", "f", std::move(bottom));
    for (int level = 2; level <= chainDepth; ++level) {
        BookmarkNode folder = F(prefix + std::to_string(level), "f");
        folder.children.push_back(std::move(node));
        node = std::move(folder);
    }
    return node;
}

// What lies at the bottom of each side's chain; none when that side deleted the chain.
using ChainBottom = std::optional<std::vector<BookmarkNode>>;

struct ChainCase {
    std::string name;
    ChainBottom reference;
    ChainBottom target;
    std::vector<BookmarkNode> desiredBottom;  // under the reference's chain, or the target's when "t:9"
    std::string desiredPrefix;
    int trusted;

    friend void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }
};

class ChainCases : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainCases, MergeDeepChains) {
    const ChainCase& c = GetParam();
    // Each side is a profile with the chain in its bar, or an empty profile when that side deleted
    // the chain.
    auto side = [](const std::string& prefix, const ChainBottom& bottom) {
        return bottom ? profile({chain(prefix, *bottom)}, {}) : profile({}, {});
    };
    ChromeBookmarks reference = side("", c.reference);
    ChromeBookmarks target = side("9", c.target);
    Links links;
    IDs linked;
    // One record per level: level 0 is the leaf bookmark and levels 1 to 20000 are folders. Each
    // record names "9" + id and has no date.
    for (int level = 0; level <= chainDepth; ++level) {
        std::string id = std::to_string(level);
        std::optional<std::string> url = level == 0 ? std::optional<std::string>("l") : std::nullopt;
        std::string title = level == 0 ? "leaf" : "f";
        links[id] = LinkRecord{"9" + id, title, url, title, url, std::nullopt};
        linked.insert(id);
    }
    TwoWayMerge::Structure structure =
        TwoWayMerge::structure(referenceShape(profile({chain("", {B("0", "leaf", "l")})}, {})), linked);
    std::optional<TwoWayMerge> merge = TwoWayMerge::merge(reference, target, links, structure, {});
    ASSERT_TRUE(merge);
    // Unchanged trusts all 20001 records; in the refill cases the deleting side leaves no record
    // trusted.
    EXPECT_EQ(merge->trustedLinks, c.trusted);
    EXPECT_EQ(merge->desired.favoritesBar.children, std::vector{chain(c.desiredPrefix, c.desiredBottom)});
}

// In each refill case the side that kept the chain added "new" beside the leaf. The whole chain
// comes back with only "new" at its bottom, because the unchanged leaf stays deleted.
INSTANTIATE_TEST_SUITE_P(
    TwoWayMergeTest, ChainCases,
    ::testing::Values(
        ChainCase{"Unchanged", std::vector{B("0", "leaf", "l")}, std::vector{B("90", "leaf", "l")},
                  {B("0", "leaf", "l")}, "", chainDepth + 1},
        // One side deleted the chain, the other put a bookmark at its bottom:
        // every folder comes back.
        ChainCase{"RefilledOnTarget", std::nullopt, std::vector{B("90", "leaf", "l"), B("new", "new", "n")},
                  {B("t:new", "new", "n")}, "t:9", 0},
        ChainCase{"RefilledInReference", std::vector{B("0", "leaf", "l"), B("new", "new", "n")}, std::nullopt,
                  {B("new", "new", "n")}, "", 0}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

// --- The helpers the push uses --------------------------------------------

struct WritableCase {
    std::string name;
    ChromeBookmarks reference;
    std::optional<std::vector<std::string>> rootIDs;

    friend void PrintTo(const WritableCase& c, std::ostream* out) { *out << c.name; }
};

class WritableCases : public ::testing::TestWithParam<WritableCase> {};

// writableReference picks one bar root and one other root, bar first, or gives nullopt when it
// cannot choose.
TEST_P(WritableCases, ChoosesTheRootsWithContent) {
    const WritableCase& c = GetParam();
    std::optional<ChromeBookmarks> writable = TwoWayMerge::writableReference(c.reference);
    ASSERT_EQ(writable.has_value(), c.rootIDs.has_value());
    if (!writable) return;
    std::vector<std::string> ids;
    for (const auto& r : writable->roots) ids.push_back(r.folder.id);
    EXPECT_EQ(ids, *c.rootIDs);
    for (const auto& r : writable->roots) {
        // Each chosen root must equal one of the input roots.
        auto original = std::find(c.reference.roots.begin(), c.reference.roots.end(), r);
        EXPECT_NE(original, c.reference.roots.end()) << "roots are taken unchanged";
    }
}

// A root has content when it holds anything besides empty marker folders. Content in one bar picks
// that bar, content in two bars gives nullopt, and with no content the syncing bar wins. Mobile
// roots are never chosen, and a missing bar or other root gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    TwoWayMerge, WritableCases,
    ::testing::Values(
        WritableCase{"OneOfEach", baseReference(), std::vector<std::string>{"1", "2"}},
        WritableCase{"EmptyAccountBarAndLocalBarWithContent",
                     ChromeBookmarks{{root("3", "bookmarks-bar", {}, true), root("2", "other", {}),
                                      root("1", "bookmarks-bar", {B("10", "A", "a")}, false),
                                      root("4", "mobile", {B("11", "M", "m")})}},
                     std::vector<std::string>{"1", "2"}},
        WritableCase{"ContentInTwoBars",
                     ChromeBookmarks{{root("3", "bookmarks-bar", {B("12", "B", "b")}, true), root("2", "other", {}),
                                      root("1", "bookmarks-bar", {B("10", "A", "a")}, false)}},
                     std::nullopt},
        WritableCase{"MarkerFoldersAreNoContent",
                     ChromeBookmarks{{root("1", "bookmarks-bar", {}), root("5", "other", {F("30", markerTitle)}, true),
                                      root("2", "other", {B("20", "E", "e")})}},
                     std::vector<std::string>{"1", "2"}},
        WritableCase{"MarkerFolderHoldingSomethingIsContent",
                     ChromeBookmarks{{root("1", "bookmarks-bar", {}),
                                      root("5", "other", {F("30", markerTitle, {B("31", "A", "a")})}, true),
                                      root("2", "other", {B("20", "E", "e")})}},
                     std::nullopt},
        WritableCase{"NothingAnywherePrefersTheSyncingRoot",
                     ChromeBookmarks{{root("1", "bookmarks-bar", {}), root("3", "bookmarks-bar", {}, true),
                                      root("2", "other", {})}},
                     std::vector<std::string>{"3", "2"}},
        WritableCase{"NoOtherRoot", ChromeBookmarks{{root("1", "bookmarks-bar", {})}}, std::nullopt},
        WritableCase{"NoBarRoot", ChromeBookmarks{{root("2", "other", {B("20", "E", "e")})}}, std::nullopt}),
    [](const ::testing::TestParamInfo<WritableCase>& info) { return info.param.name; });

TEST(TwoWayMergeTest, IdentityLinksCoverEveryRootButDirectMarkers) {
    ChromeBookmarks tree{{root("1", "bookmarks-bar", {F("10", "F", {F("11", markerTitle)}), F("12", markerTitle)}),
                          root("2", "other", {F("30", markerTitle), B("20", "E", "e")}),
                          root("3", "mobile", {BookmarkNode("40", "M", std::string("m"), {}, 7.0)}),
                          root("4", "other", {B("20", "E2", "e2")})}};
    // Each node is linked to itself, with both sides' title, address and date taken from the node.
    // Markers directly in a root (12, 30) get no record, nested marker 11 does, and the second
    // root's 20 overwrites the first's.
    Links links = TwoWayMerge::identityLinks(tree);
    EXPECT_EQ(links, (Links{{"10", LinkRecord{"10", "F", std::nullopt, "F", std::nullopt, std::nullopt}},
                            {"11", LinkRecord{"11", markerTitle, std::nullopt, markerTitle, std::nullopt, std::nullopt}},
                            {"20", LinkRecord{"20", "E2", "e2", "E2", "e2", std::nullopt}},
                            {"40", LinkRecord{"40", "M", "m", "M", "m", 7.0}}}));
}

TEST(TwoWayMergeTest, StructureListsLinkedItemsUnderLinkedFolders) {
    SafariBookmarks tree(F("1", "Bar", {B("10", "A", "a"), F("11", "F", {B("12", "B", "b")}), B("13", "C", "c")}),
                         F("5", "Menu", {F("14", "G", {F("15", "H", {B("16", "I", "i")})})}),
                         {B("20", "E", "e"), F("21", "K", {B("22", "L", "l")})});
    // With nothing linked the structure is empty.
    EXPECT_TRUE(TwoWayMerge::structure(tree, {}).empty());
    // "bar" lists the bar's linked children, and "other" lists the menu's linked children (14)
    // before the linked root items. A linked folder gets a key only if it has linked children, so
    // 11 has none, and 22 is missing because its folder 21 is unlinked.
    EXPECT_EQ(TwoWayMerge::structure(tree, {"10", "11", "13", "14", "15", "16", "20", "22"}),
              (TwoWayMerge::Structure{{"bar", {"10", "11", "13"}}, {"other", {"14", "20"}}, {"14", {"15"}}, {"15", {"16"}}}));
}

// --- Randomized pairs ------------------------------------------------------

class Scenario {
public:
    explicit Scenario(unsigned seed) : random_(seed) {}

    // Builds 4 to 30 nodes with ids from 10 up, each under a random existing folder or root; one
    // in four is a folder.
    ChromeBookmarks tree() {
        int count = pick(4, 30);
        ChromeBookmarks result = profile({}, {});
        std::vector<std::string> folders{"1", "2"};
        for (int i = 0; i < count; ++i) {
            std::string id = std::to_string(nextID_++);
            std::string parent = folders[pick(0, static_cast<int>(folders.size()) - 1)];
            if (pick(0, 3) == 0) {
                put(result, parent, -1, F(id, title()));
                folders.push_back(id);
            } else {
                put(result, parent, -1, B(id, title(), url()));
            }
        }
        return result;
    }

    // One random edit; ids of new nodes carry the side's prefix so that both
    // sides can add without clashing.
    void edit(ChromeBookmarks& tree, const std::string& prefix) {
        std::vector<std::string> nodes, folders{"1", "2"};
        for (const auto& r : tree.roots) {
            visit(r.folder.children, [&](const BookmarkNode& node) {
                nodes.push_back(node.id);
                if (node.isFolder()) folders.push_back(node.id);
            });
        }
        // Kinds: 0 retitle, 1 readdress (bookmarks only), 2 add, 3 delete, 4 move, 5 shuffle a
        // folder's children. With no nodes only adding is possible.
        int kind = pick(0, 5);
        if (nodes.empty()) kind = 2;
        std::string node = nodes.empty() ? "" : nodes[pick(0, static_cast<int>(nodes.size()) - 1)];
        std::string folder = folders[pick(0, static_cast<int>(folders.size()) - 1)];
        switch (kind) {
            case 0: retitle(tree, node, title()); break;
            case 1:
                if (findNode(tree, node)->url) readdress(tree, node, url());
                break;
            case 2: {
                std::string id = prefix + std::to_string(nextID_++);
                // -1 appends, and put clamps indexes past the end.
                put(tree, folder, pick(-1, 3), pick(0, 2) == 0 ? F(id, title()) : B(id, title(), url()));
                break;
            }
            case 3: take(tree, node); break;
            case 4:
                // Skips moves into the node itself or into its own subtree, which moveNode cannot
                // carry out.
                if (folder != node && !findNode(findNode(tree, node)->children, folder)) {
                    moveNode(tree, node, folder, pick(-1, 3));
                }
                break;
            default: {
                auto& children = findNode(tree, folder)->children;
                std::shuffle(children.begin(), children.end(), random_);
            }
        }
    }

    void edits(ChromeBookmarks& tree, const std::string& prefix) {
        // One to five edits per call.
        for (int i = pick(1, 5); i > 0; --i) edit(tree, prefix);
    }

    // A second record for one reference item names the node of another.
    void duplicateARecord(Links& links) {
        if (links.size() < 2) return;
        auto first = std::next(links.begin(), pick(0, static_cast<int>(links.size()) - 1));
        auto second = std::next(links.begin(), pick(0, static_cast<int>(links.size()) - 1));
        // Only records of the same kind are pointed at one target node; drawing the same record
        // twice leaves the links as they were.
        if (first == second || first->second.chromeURL.has_value() != second->second.chromeURL.has_value()) return;
        second->second.chromeID = first->second.chromeID;
        second->second.chromeDateAdded = first->second.chromeDateAdded;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    // Three titles and four addresses make equal content common, which the adoption and comparison
    // paths need.
    std::string title() { return std::string(1, static_cast<char>('a' + pick(0, 2))); }
    std::string url() { return "u" + std::to_string(pick(0, 3)); }

    std::mt19937 random_;
    // Shared by the tree and every edit of both sides; with the side prefixes this keeps new ids
    // apart.
    int nextID_ = 10;
};

// The reference as the merge gives it back: no dates, no marker folders.
std::string describeReference(const ChromeBookmarks& reference) {
    return describe(referenceShape(reference));
}

// The target with linked nodes under their reference ids and the others as
// target-only items.
std::string describeTargetAsMerged(ChromeBookmarks target, const Links& links) {
    std::map<std::string, std::string> referenceOf;
    // Reverses the records into target id to reference id; where two records name one node, the
    // later one in map order wins.
    for (const auto& [id, record] : links) referenceOf[record.chromeID] = id;
    std::function<void(std::vector<BookmarkNode>&)> rename = [&](std::vector<BookmarkNode>& list) {
        for (BookmarkNode& node : list) {
            auto found = referenceOf.find(node.id);
            node.id = found == referenceOf.end() ? "t:" + node.id : found->second;
            rename(node.children);
        }
    };
    for (auto& r : target.roots) rename(r.folder.children);
    return describe(referenceShape(target));
}

std::set<std::string> idsOf(const SafariBookmarks& tree) {
    std::set<std::string> ids;
    visit(tree.favoritesBar.children, [&](const BookmarkNode& node) { ids.insert(node.id); });
    visit(tree.rootItems, [&](const BookmarkNode& node) { ids.insert(node.id); });
    return ids;
}

std::set<std::string> nodeIDs(const ChromeBookmarks& tree) {
    std::set<std::string> ids;
    for (const auto& r : tree.roots) visit(r.folder.children, [&](const BookmarkNode& node) { ids.insert(node.id); });
    return ids;
}

std::size_t nodeCount(const SafariBookmarks& tree) {
    std::size_t count = 0;
    visit(tree.favoritesBar.children, [&](const BookmarkNode&) { ++count; });
    visit(tree.rootItems, [&](const BookmarkNode&) { ++count; });
    return count;
}

constexpr unsigned randomCases = 300;

// With no edits the result is the reference itself, nothing comes from or is adopted from the
// target, and every record is trusted.
TEST(TwoWayMergeRandomTest, WithoutChangesGivesTheReference) {
    for (unsigned seed = 0; seed < randomCases; ++seed) {
        Scenario scenario(seed);
        Synced state = synced(scenario.tree());
        std::optional<TwoWayMerge> merge = mergeOf(state);
        ASSERT_TRUE(merge) << "seed " << seed;
        SafariBookmarks expected = referenceShape(state.reference);
        EXPECT_EQ(merge->desired.favoritesBar.children, expected.favoritesBar.children) << "seed " << seed;
        EXPECT_EQ(merge->desired.rootItems, expected.rootItems) << "seed " << seed;
        EXPECT_TRUE(merge->fromTarget.empty() && merge->adopted.empty() && merge->takenFromTarget.empty());
        EXPECT_EQ(merge->lostLinks, 0);
        EXPECT_EQ(merge->trustedLinks, static_cast<int>(state.links.size()));
    }
}

TEST(TwoWayMergeRandomTest, TargetOnlyEditsReachTheResult) {
    for (unsigned seed = 0; seed < randomCases; ++seed) {
        Scenario scenario(seed);
        Synced state = synced(scenario.tree());
        scenario.edits(state.target, "8");
        std::optional<TwoWayMerge> merge = mergeOf(state);
        ASSERT_TRUE(merge) << "seed " << seed;
        // Linked nodes must appear under their reference ids and new target nodes as "t:" items,
        // in the target's own layout.
        EXPECT_EQ(describe(merge->desired), describeTargetAsMerged(state.target, state.links)) << "seed " << seed;
        EXPECT_TRUE(merge->adopted.empty());
    }
}

TEST(TwoWayMergeRandomTest, ReferenceOnlyEditsStand) {
    for (unsigned seed = 0; seed < randomCases; ++seed) {
        Scenario scenario(seed);
        Synced state = synced(scenario.tree());
        scenario.edits(state.reference, "7");
        std::optional<TwoWayMerge> merge = mergeOf(state);
        ASSERT_TRUE(merge) << "seed " << seed;
        // Reference edits come through unchanged, and nothing is taken from the target.
        EXPECT_EQ(describe(merge->desired), describeReference(state.reference)) << "seed " << seed;
        EXPECT_TRUE(merge->fromTarget.empty() && merge->takenFromTarget.empty()) << "seed " << seed;
    }
}

TEST(TwoWayMergeRandomTest, BothSidesEditedLosesNothingAndIsWellFormed) {
    for (unsigned seed = 0; seed < randomCases; ++seed) {
        Scenario scenario(seed);
        Synced state = synced(scenario.tree());
        // On even seeds, one record names another record's target node before the edits.
        if (seed % 2 == 0) scenario.duplicateARecord(state.links);
        scenario.edits(state.reference, "7");
        scenario.edits(state.target, "8");
        std::optional<TwoWayMerge> merge = mergeOf(state);
        ASSERT_TRUE(merge) << "seed " << seed;

        std::set<std::string> merged = idsOf(merge->desired);
        // Equal sizes mean no id repeats in the result.
        EXPECT_EQ(merged.size(), nodeCount(merge->desired)) << "ids repeat, seed " << seed;
        std::set<std::string> targetIDs = nodeIDs(state.target);
        for (const std::string& id : nodeIDs(state.reference)) {
            auto record = state.links.find(id);
            // A reference node may be missing from the result only when its record names a target
            // node that is gone.
            bool deletedOnTarget = record != state.links.end() && !targetIDs.contains(record->second.chromeID);
            if (!deletedOnTarget) {
                EXPECT_TRUE(merged.contains(id)) << id << " lost, seed " << seed;
            }
        }
        std::set<std::string> named;
        for (const auto& [id, record] : state.links) named.insert(record.chromeID);
        for (const auto& [id, targetID] : merge->adopted) named.insert(targetID);
        // A target node that no record and no adoption names must appear as a target-only item.
        for (const std::string& id : targetIDs) {
            if (!named.contains(id)) {
                EXPECT_TRUE(merged.contains("t:" + id)) << id << " lost, seed " << seed;
            }
        }
        for (const auto& [mergedID, targetID] : merge->fromTarget) {
            // Every fromTarget entry names an item in the result and a node that exists on the
            // target.
            EXPECT_TRUE(merged.contains(mergedID) && targetIDs.contains(targetID)) << "seed " << seed;
        }
        // Merging the same state again gives an equal result.
        EXPECT_EQ(mergeOf(state), merge) << "seed " << seed;
    }
}

// What the push does with a merge: plan the writable reference against it,
// every reference node linked to itself, and apply the plan in the browser.
TEST(TwoWayMergeRandomTest, PlanningTheReferenceTowardTheMergeSettles) {
    SafariToChromePlanner planner;
    PlanOptions options;
    // Only exact adoption, with addresses compared as given, so the plan adds nothing beyond what
    // the merge decided.
    options.adoption = AdoptionPolicy::exactOnly;
    options.canonicalURL = [](const std::string& url) { return std::optional<std::string>(url); };
    options.chromeOnly = ChromeOnlyItems::keep;
    unsigned changedReference = 0;
    for (unsigned seed = 0; seed < randomCases; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scenario scenario(seed);
        Synced state = synced(scenario.tree());
        scenario.edits(state.reference, "7");
        scenario.edits(state.target, "8");
        // A marker folder at the front of the reference's other root; writableReference does not
        // count it as content, and the merge leaves it out of desired.
        put(state.reference, "2", 0, F("5000", markerTitle));
        std::optional<ChromeBookmarks> writable = TwoWayMerge::writableReference(state.reference);
        ASSERT_TRUE(writable);
        std::optional<TwoWayMerge> merge = mergeOf(Synced{*writable, state.target, state.links, state.structure});
        ASSERT_TRUE(merge);
        options.untouchable = {"5000"};

        // Plans from the writable reference toward desired, with every writable node linked to
        // itself.
        SyncPlan plan = planner.plan(merge->desired, *writable, TwoWayMerge::identityLinks(*writable), options);
        testing::FakeBrowser browser(*writable);
        ApplyResult applied = browser.apply(plan.operations);
        ASSERT_FALSE(applied.failure) << *applied.failure;
        if (!plan.operations.empty()) ++changedReference;
        ChromeBookmarks after = browser.tree();
        // kept holds the records that storedLinks derives from the plan, the apply result and the
        // trees before and after.
        Links kept = testing::storedLinks(plan, applied, merge->desired, *writable, after);

        ChromeBookmarks withoutMarker = after;
        take(withoutMarker, "5000");
        std::map<std::string, std::string> mergedOf;
        for (const auto& [id, record] : kept) mergedOf[record.chromeID] = id;
        std::function<void(std::vector<BookmarkNode>&)> rename = [&](std::vector<BookmarkNode>& list) {
            for (BookmarkNode& node : list) {
                // Nodes without a kept record get an "unlinked" id, which cannot match any id in
                // desired.
                node.id = mergedOf.count(node.id) ? mergedOf[node.id] : "unlinked " + node.id;
                rename(node.children);
            }
        };
        for (auto& r : withoutMarker.roots) rename(r.folder.children);
        // With the marker removed and nodes renamed by kept records, the browser's tree must read
        // exactly as desired.
        EXPECT_EQ(describe(referenceShape(withoutMarker)), describe(merge->desired));
        EXPECT_TRUE(findNode(after, "5000")) << "the writer marker stays";

        // A second plan from the result with the kept records must be empty, so the push settles
        // after one round.
        SyncPlan again = planner.plan(merge->desired, after, kept, options);
        EXPECT_TRUE(again.operations.empty()) << again.operations.size() << " operations more";
    }
    // More than half the seeds must produce operations, so the checks above do not pass on
    // untouched trees alone.
    EXPECT_GT(changedReference, randomCases / 2) << "the cases should mostly change the reference";
}

}  // namespace
}  // namespace quendral
