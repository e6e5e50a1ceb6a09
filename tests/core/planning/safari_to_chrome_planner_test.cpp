/*
 * Runs the Safari-to-Chrome planner on small reference and browser trees built from the planning
 * fixtures, and checks either the plan's operations or its counters and maps. Operations are
 * rendered one line each by describe, so a whole plan compares as an ordered list of strings, and
 * the Scenario tables hold those expected lines. Every plan call builds a fresh planner, so the
 * cases share only the constant nodes a, b, c, their reference twins and abcLinks. Input errors
 * are expected as a thrown SyncPlanningError. The other tests cover canonical URLs, kept folders,
 * the browser-only policies, untouchable ids, a 5000-deep chain and repeated ids.
 */
#include "core/planning/safari_to_chrome_planner.h"

#include <gtest/gtest.h>

#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

// One line per operation, short enough to compare whole plans in a table.
std::string describe(const ChromeOperation& operation) {
    // A parent the plan creates itself is prefixed with "+", so a child of created folder new-1
    // reads "in +new-1" while an existing parent shows its bare id, as in "in 1".
    auto parent = [](const ChromeNodeRef& ref) { return (ref.isCreated() ? "+" : "") + ref.value; };
    // The URL is appended only when the operation carries one, so a created folder ends at its
    // quoted title.
    if (auto op = operation.as<ChromeOperation::Create>()) {
        return "create " + op->ref + " in " + parent(op->parent) + " at " + std::to_string(op->index) + " '" +
               op->title + "'" + (op->url ? " " + *op->url : "");
    }
    // Only the fields the update sets are shown, so a rename alone reads "update 10 'A2'".
    if (auto op = operation.as<ChromeOperation::Update>()) {
        return "update " + op->id + (op->title ? " '" + *op->title + "'" : "") + (op->url ? " " + *op->url : "");
    }
    // The index is shown as the operation holds it; the expected lines below rely on a move to 3
    // in a folder of three putting the item last.
    if (auto op = operation.as<ChromeOperation::Move>()) {
        return "move " + op->id + " to " + parent(op->parent) + " at " + std::to_string(op->index);
    }
    // Whatever is not a create, update or move is read as a remove.
    auto op = operation.as<ChromeOperation::Remove>();
    std::string expected;
    for (const std::string& id : op->expected) expected += " " + id;
    // A folder removal lists the ids it expects to take with it, each with a leading space plus a
    // closing " ]", for example "remove 20 [ 10 21 11 ]"; a bookmark removal has no bracket.
    return "remove " + op->id + (op->isFolder ? " [" + expected + " ]" : "");
}

// Keeps the plan's order, so the tests check the sequence of operations as well as which ones
// there are.
std::vector<std::string> describe(const SyncPlan& plan) {
    std::vector<std::string> lines;
    for (const ChromeOperation& operation : plan.operations) lines.push_back(describe(operation));
    return lines;
}

// A link as a previous sync left it: both sides' texts as they are now.
LinkRecord linked(const BookmarkNode& node) { return {node.id, node.title, node.url, node.title, node.url, node.dateAdded}; }

// The defaults, full adoption and keeping browser-only items, are what most scenarios run with.
PlanOptions options(AdoptionPolicy adoption = AdoptionPolicy::full, ChromeOnlyItems chromeOnly = ChromeOnlyItems::keep) {
    PlanOptions result;
    result.adoption = adoption;
    result.chromeOnly = chromeOnly;
    return result;
}

// Takes the options by value and returns the copy, so it can wrap a call to options() inline.
PlanOptions withCanonicalURLs(PlanOptions planOptions) {
    planOptions.canonicalURL = testCanonicalURL;
    return planOptions;
}

// Empty links mean no previous sync, so every match has to come from content.
SyncPlan plan(const SafariBookmarks& safari, const ChromeBookmarks& chrome, const TextMap<LinkRecord>& links = {},
              const PlanOptions& planOptions = options()) {
    return SafariToChromePlanner().plan(safari, chrome, links, planOptions);
}

using Lines = std::vector<std::string>;

// The four checks run in order: no roots, then a missing second root, then an empty reference id,
// then a repeated one.
TEST(PlannerInputTest, MissingRootsAndBadIdsFail) {
    ChromeBookmarks none;
    try {
        plan(reference({}), none);
        // Reached only if plan returned instead of throwing.
        FAIL();
    } catch (const SyncPlanningError& error) {
        EXPECT_EQ(error, SyncPlanningError::missingChromeFolder(ChromeFolderType::bookmarksBar));
    }
    ChromeBookmarks barOnly = profile({});
    // Erasing roots[1] keeps the bookmarks bar, so the bar check passes and the error names the
    // other-bookmarks folder.
    barOnly.roots.erase(barOnly.roots.begin() + 1);
    try {
        plan(reference({}), barOnly);
        FAIL();
    } catch (const SyncPlanningError& error) {
        EXPECT_EQ(error, SyncPlanningError::missingChromeFolder(ChromeFolderType::other));
    }
    SafariBookmarks twice = reference({B("r", "a", "https://a.test/")});
    // The menu holds a child with an empty id and a second "r" that repeats the bar's; the
    // expected kind shows the missing id is reported even though a duplicate is also present.
    twice.bookmarksMenu = F("menu", "Menu", {F("x", "x", {B("", "empty", "https://e.test/")}), B("r", "b", "https://b.test/")});
    try {
        plan(twice, profile({}));
        FAIL();
    } catch (const SyncPlanningError& error) {
        EXPECT_EQ(error.kind, SyncPlanningError::Kind::missingSafariIdentifier);
    }
    // With the empty id now "r" as well, only duplicates remain, and the error carries that id.
    twice.bookmarksMenu->children[0].children[0].id = "r";
    try {
        plan(twice, profile({}));
        FAIL();
    } catch (const SyncPlanningError& error) {
        EXPECT_EQ(error, SyncPlanningError::duplicateSafariIdentifier("r"));
    }
}

// Both sides empty and no links give a plan equal to a default SyncPlan, so every counter and map
// is left at its default.
TEST(PlannerTest, NothingToDoGivesAnEmptyPlan) {
    EXPECT_EQ(plan(reference({}), profile({})), SyncPlan{});
}

struct Scenario {
    const char* name;
    SafariBookmarks safari;
    ChromeBookmarks chrome;
    TextMap<LinkRecord> links;
    PlanOptions options;
    // The expected operation lines, in the order the plan must give them.
    Lines operations;
};

class PlannerScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(PlannerScenarioTest, PlansTheseOperations) {
    const Scenario& c = GetParam();
    // Compares the rendered lines, so an operation that is extra, missing or in another order
    // fails the case.
    EXPECT_EQ(describe(plan(c.safari, c.chrome, c.links, c.options)), c.operations);
}

// Browser-side nodes with ids 10 to 12; ra, rb and rc below are reference nodes with the same
// titles and URLs, and abcLinks records each pair as an earlier sync left it.
const BookmarkNode a = B("10", "A", "https://a.test/", 1);
const BookmarkNode b = B("11", "B", "https://b.test/", 2);
const BookmarkNode c = B("12", "C", "https://c.test/", 3);
const BookmarkNode ra = B("ra", "A", "https://a.test/");
const BookmarkNode rb = B("rb", "B", "https://b.test/");
const BookmarkNode rc = B("rc", "C", "https://c.test/");
const TextMap<LinkRecord> abcLinks{{"ra", linked(a)}, {"rb", linked(b)}, {"rc", linked(c)}};

// In Reversed, a, b, c becomes c, b, a by moving 11 to the end (a, c, b) and then 10 (c, b, a).
// Swapped needs a single move, of 11 to the end. New items are created at their reference index. A
// linked item is moved back from the other root, and renames on either side resolve to the
// reference's title. A deleted linked item is removed before anything is created, and a removed
// folder lists its whole content.
INSTANTIATE_TEST_SUITE_P(
    Reconciliation, PlannerScenarioTest,
    ::testing::Values(
        Scenario{"ThreeNewBookmarks", reference({ra, rb, rc}), profile({}), {}, options(),
                 {"create new-1 in 1 at 0 'A' https://a.test/", "create new-2 in 1 at 1 'B' https://b.test/",
                  "create new-3 in 1 at 2 'C' https://c.test/"}},
        Scenario{"LastToFront", reference({rc, ra, rb}), profile({a, b, c}), abcLinks, options(), {"move 12 to 1 at 0"}},
        Scenario{"Reversed", reference({rc, rb, ra}), profile({a, b, c}), abcLinks, options(),
                 {"move 11 to 1 at 3", "move 10 to 1 at 3"}},
        Scenario{"Swapped", reference({ra, rb}), profile({b, a}), abcLinks, options(), {"move 11 to 1 at 2"}},
        Scenario{"NewItemBeforeAnUnclaimedOne", reference({ra, B("rx", "X", "https://x.test/"), rc}),
                 profile({a, B("50", "U", "https://u.test/"), c}), abcLinks, options(),
                 {"create new-1 in 1 at 1 'X' https://x.test/"}},
        Scenario{"NewFolderWithChildren", reference({F("rf", "F", {ra, rb})}), profile({}), {}, options(),
                 {"create new-1 in 1 at 0 'F'", "create new-2 in +new-1 at 0 'A' https://a.test/",
                  "create new-3 in +new-1 at 1 'B' https://b.test/"}},
        Scenario{"LinkedBookmarkInAnotherFolder", reference({ra}), profile({}, {a}), abcLinks, options(),
                 {"move 10 to 1 at 0"}},
        Scenario{"ReferenceRenamed", reference({B("ra", "A2", "https://a.test/")}), profile({a}), abcLinks, options(),
                 {"update 10 'A2'"}},
        Scenario{"BrowserRenamed", reference({ra}), profile({B("10", "mine", "https://a.test/", 1)}), abcLinks,
                 options(), {"update 10 'A'"}},
        Scenario{"TitleMadeOneLine", reference({B("ra", "two\nlines", "https://a.test/")}), profile({}), {}, options(),
                 {"create new-1 in 1 at 0 'two lines' https://a.test/"}},
        Scenario{"DeletedLinkedBookmarkGoesFirst", reference({rb}), profile({a}), abcLinks, options(),
                 {"remove 10", "create new-1 in 1 at 0 'B' https://b.test/"}},
        Scenario{"RemovedFolderListsItsContent", reference({}), profile({F("20", "F", {a, F("21", "G", {b})}, 9)}),
                 {{"rf", linked(F("20", "F", {}, 9))}, {"rg", linked(F("21", "G", {}))}, {"ra", linked(a)}, {"rb", linked(b)}},
                 options(), {"remove 20 [ 10 21 11 ]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// In FoldersByContent, full adoption pairs w1 with 21 (A and B plus an extra Z) and w2 with 20, so
// only 20 is moved after 21. Exact adoption takes 20 for w2 and creates a new Work folder for w1.
// TitleKeysTrimSpacesNotCase pairs " A\t" with "A" but not "b" with "B". Duplicate reference
// copies take browser copies in order and create the rest. The old-link rows find a bookmark by
// recorded content when its id is gone.
INSTANTIATE_TEST_SUITE_P(
    Matching, PlannerScenarioTest,
    ::testing::Values(
        // W1 holds a and b, W2 holds c; X holds c, Y holds a, b and z.
        Scenario{"FoldersByContent",
                 reference({F("w1", "Work", {ra, rb}), F("w2", "Work", {rc})}),
                 profile({F("20", "Work", {c}), F("21", "Work", {a, b, B("13", "Z", "https://z.test/", 4)})}), {},
                 options(), {"move 20 to 1 at 2"}},
        Scenario{"FoldersExactly",
                 reference({F("w1", "Work", {ra, rb}), F("w2", "Work", {rc})}),
                 profile({F("20", "Work", {c}), F("21", "Work", {a, b, B("13", "Z", "https://z.test/", 4)})}), {},
                 options(AdoptionPolicy::exactOnly),
                 {"create new-1 in 1 at 0 'Work'", "create new-2 in +new-1 at 0 'A' https://a.test/",
                  "create new-3 in +new-1 at 1 'B' https://b.test/"}},
        Scenario{"EqualScoresInOrder", reference({F("w1", "Work", {}), F("w2", "Work", {})}),
                 profile({F("20", "Work", {}), F("21", "Work", {})}), {}, options(), {}},
        Scenario{"TitleKeysTrimSpacesNotCase",
                 reference({B("r1", " A\t", "https://a.test/"), B("r2", "b", "https://b.test/")}),
                 profile({a, b}), {}, options(AdoptionPolicy::exactOnly),
                 {"update 10 ' A '", "create new-1 in 1 at 1 'b' https://b.test/"}},
        Scenario{"DuplicatesTakenInBrowserOrder",
                 reference({B("r1", "A", "https://a.test/"), B("r2", "A", "https://a.test/"), B("r3", "A", "https://a.test/")}),
                 profile({a, B("13", "A", "https://a.test/", 4)}), {}, options(AdoptionPolicy::exactOnly),
                 {"create new-1 in 1 at 2 'A' https://a.test/"}},
        // The bookmark in the canonical form is taken; the other is browser-only.
        Scenario{"CanonicalFormLookedForFirst", reference({B("r1", "A", "HTTPS://A.test")}),
                 profile({B("40", "A", "HTTPS://A.test", 1), B("41", "A", "https://a.test/", 2)}), {},
                 withCanonicalURLs(options(AdoptionPolicy::exactOnly, ChromeOnlyItems::remove)), {"remove 40"}},
        Scenario{"SameURLOtherTitleWithFullAdoption", reference({B("r1", "Other", "https://a.test/")}), profile({a}), {},
                 options(), {"update 10 'Other'"}},
        Scenario{"OldLinkContentInAnotherFolder", reference({F("rf", "F", {ra})}),
                 profile({F("20", "F", {}), F("21", "G", {B("40", "A", "https://a.test/", 1)})}),
                 {{"ra", {"10", "A", "https://a.test/", "A", "https://a.test/", 1}}}, options(),
                 {"move 40 to 20 at 0"}},
        Scenario{"OldLinkContentWithAnotherDate", reference({F("rf", "F", {ra})}),
                 profile({F("20", "F", {}), F("21", "G", {B("40", "A", "https://a.test/", 2)})}),
                 {{"ra", {"10", "A", "https://a.test/", "A", "https://a.test/", 1}}}, options(),
                 {"move 40 to 20 at 0"}},
        // In the rows below the link analysis cannot re-find the node (two
        // nodes share the recorded date, or the record has none), so the old
        // link's content decides.
        Scenario{"OldLinkContentOfTheRecordedDate", reference({F("rf", "F", {ra})}),
                 profile({F("20", "F", {}), F("21", "G", {B("40", "A", "https://a.test/", 2),
                                                          B("41", "A", "https://a.test/", 1),
                                                          B("42", "B", "https://b.test/", 1)})}),
                 {{"ra", {"10", "A", "https://a.test/", "A", "https://a.test/", 1}}}, options(),
                 {"move 41 to 20 at 0"}},
        Scenario{"OldLinkContentOfAnyDate", reference({F("rf", "F", {ra})}),
                 profile({F("20", "F", {}), F("21", "G", {B("40", "A", "https://a.test/", 2),
                                                          B("41", "A", "https://a.test/", 1)})}),
                 {{"ra", {"10", "A", "https://a.test/", "A", "https://a.test/", std::nullopt}}}, options(),
                 {"move 40 to 20 at 0"}},
        Scenario{"OldLinkContentInTheOwnFolderFirst", reference({F("rf", "F", {B("ra", "New", "https://a.test/")})}),
                 profile({F("21", "G", {B("40", "A", "https://a.test/")}), F("20", "F", {B("41", "A", "https://a.test/")})}),
                 {{"ra", {"10", "A", "https://a.test/", "A", "https://a.test/", std::nullopt}}}, options(),
                 {"update 41 'New'"}},
        Scenario{"OldTitleFindsTheFolder", reference({F("rf", "New name", {ra})}), profile({F("20", "Old name", {a})}),
                 {{"rf", {"99", "Old name", std::nullopt, "Old name", std::nullopt, 7}}}, options(),
                 {"update 20 'New name'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlannerTest, UnchangedItemsStayEvenInTheBrowsersOwnForm) {
    // Both sides left the item alone; the browser keeps the canonical URL.
    BookmarkNode stored = B("10", "A", "https://a.test/", 1);
    // The record holds the reference's raw URL as well as the browser's stored form, so an
    // unchanged item whose two URLs differ only in form gives no update.
    TextMap<LinkRecord> links{{"ra", {"10", "A", "HTTPS://A.test", "A", "https://a.test/", 1}}};
    PlanOptions canonical = options();
    canonical.canonicalURL = testCanonicalURL;
    EXPECT_TRUE(plan(reference({B("ra", "A", "HTTPS://A.test")}), profile({stored}), links, canonical).operations.empty());
    // With nothing in the browser, the creation sends the canonical form, while pendingCreations
    // keeps the raw reference URL and the parent for when the new id is known.
    SyncPlan created = plan(reference({B("ra", "A", "HTTPS://A.test")}), profile({}), {}, canonical);
    EXPECT_EQ(describe(created), Lines{"create new-1 in 1 at 0 'A' https://a.test/"});
    EXPECT_EQ(created.pendingCreations.at("new-1").safariURL, "HTTPS://A.test");
    EXPECT_EQ(created.pendingCreations.at("new-1").sentURL, "https://a.test/");
    EXPECT_EQ(created.pendingCreations.at("new-1").parent, ChromeNodeRef::existing("1"));
}

// The reference deleted F and A after the browser added Z inside F.
TEST(PlannerTest, KeptFolderOfADeletedItem) {
    // The reference deleted folder F; the browser added Z to it.
    ChromeBookmarks chrome = profile({F("20", "F", {a, B("13", "Z", "https://z.test/", 4)}, 9)});
    TextMap<LinkRecord> links{{"rf", linked(F("20", "F", {}, 9))}, {"ra", linked(a)}};
    SyncPlan kept = plan(reference({}), chrome, links);
    // With the keep policy only A goes; F stays because it holds Z, is counted as kept, and its
    // record survives as an orphan pointing at 20.
    EXPECT_EQ(describe(kept), Lines{"remove 10"});
    EXPECT_EQ(kept.keptFolders, 1);
    EXPECT_EQ(kept.chromeOnlyBookmarks, 1);
    EXPECT_EQ(kept.orphanRecords.at("rf").chromeID, "20");

    SyncPlan removed = plan(reference({}), chrome, links, options(AdoptionPolicy::full, ChromeOnlyItems::remove));
    // The remove policy also removes F, listing Z as its expected content, for three removed ids
    // in all.
    EXPECT_EQ(describe(removed), (Lines{"remove 10", "remove 20 [ 13 ]"}));
    EXPECT_EQ(removed.keptFolders, 0);
    EXPECT_EQ(removed.chromeOnlyRemoved, 1);
    EXPECT_EQ(removed.summary.removed, 3);
    EXPECT_EQ(removed.removedIDs, (std::set<std::string, CanonicalLess>{"10", "13", "20"}));
}

// Exact adoption does not take "B again" as B, so B is created and the browser holds items that
// are not in the reference.
TEST(PlannerTest, KeepCountsWhatRemovingCopiesWouldRemove) {
    ChromeBookmarks chrome = profile({a, F("20", "Copies", {B("13", "B again", "https://b.test/", 4)}),
                                      B("14", "Mine", "https://mine.test/", 5)});
    // With full adoption the copy of B would be moved in and adopted instead.
    SyncPlan kept = plan(reference({ra, rb}), chrome, {{"ra", linked(a)}}, options(AdoptionPolicy::exactOnly));
    // Keep removes nothing but still counts the two items that removeCopies would remove.
    EXPECT_EQ(kept.chromeOnlyCopies, 2);
    for (const ChromeOperation& operation : kept.operations) EXPECT_FALSE(operation.as<ChromeOperation::Remove>());
    SyncPlan copies = plan(reference({ra, rb}), chrome, {{"ra", linked(a)}},
                           options(AdoptionPolicy::exactOnly, ChromeOnlyItems::removeCopies));
    EXPECT_EQ(copies.chromeOnlyCopies, 0);
    // removeCopies removes those two, and one browser-only bookmark is still counted.
    EXPECT_EQ(copies.chromeOnlyRemoved, 2);
    EXPECT_EQ(copies.chromeOnlyBookmarks, 1);
}

// The marker's id is in untouchable, so the planner neither moves nor renames it.
TEST(PlannerTest, MarkersAreNeverTouched) {
    BookmarkNode marker = F("30", "Quendral \xC2\xB7 Mac (0a1b2c3d)", {}, 8);
    PlanOptions markers = options(AdoptionPolicy::full, ChromeOnlyItems::remove);
    markers.untouchable = {"30"};
    // Linked as if it were a reference folder that moved and was renamed.
    SyncPlan linkedMarker = plan(reference({F("rf", "Folder", {})}), profile({}, {marker}),
                                 {{"rf", linked(marker)}}, markers);
    // Although rf is linked to the marker, the plan creates a new folder for it instead.
    EXPECT_EQ(describe(linkedMarker), Lines{"create new-1 in 1 at 0 'Folder'"});
    // Deep inside a browser-only folder that perfect sync removes.
    markers.untouchable = {"31"};
    // The marker 31 sits inside browser-only folder 20, next to bookmark 13.
    ChromeBookmarks deep = profile({F("20", "Mine", {B("13", "x", "https://x.test/", 4),
                                                    F("31", "Quendral \xC2\xB7 Mac (0a1b2c3d)", {}, 8)})});
    SyncPlan keptMarker = plan(reference({}), deep, {}, markers);
    // Under the remove policy only 13 goes, and folder 20 stays because it holds an untouchable
    // id.
    EXPECT_EQ(describe(keptMarker), Lines{"remove 13"});
}

// Bookmark 40 sits in the second root with another title but the same URL as both reference
// bookmarks in F.
TEST(PlannerTest, BookmarksAreMovedInRatherThanCreated) {
    ChromeBookmarks chrome = profile({F("20", "F", {})}, {B("40", "Far", "https://a.test/", 1)});
    SafariBookmarks safari = reference({F("rf", "F", {ra, B("ra2", "A", "https://a.test/")})});
    SyncPlan full = plan(safari, chrome);
    // Full adoption moves 40 into F and retitles it as the first A; the second A has no browser
    // copy left and is created.
    EXPECT_EQ(describe(full), (Lines{"move 40 to 20 at 0", "update 40 'A'", "create new-1 in 20 at 1 'A' https://a.test/"}));
    EXPECT_EQ(full.movedFromOtherFolders, 1);
    SyncPlan exact = plan(safari, chrome, {}, options(AdoptionPolicy::exactOnly));
    EXPECT_EQ(exact.movedFromOtherFolders, 0);
    // Exact adoption does not match the title "Far", so both A bookmarks are created and nothing
    // is moved in.
    EXPECT_EQ(exact.summary.added, 2);
}

// The linked ids 10 and 11 are gone; 40 and 41 match their recorded title, URL and date.
TEST(PlannerTest, RecreatedCopiesOfDeletedItemsAreFoundByContent) {
    // The browser re-created both with new ids and the same date; the
    // reference deleted both since.
    ChromeBookmarks chrome = profile({B("40", "A", "https://a.test/", 1), B("41", "A", "https://a.test/", 1)}, {}, true);
    TextMap<LinkRecord> links{{"r1", {"10", "A", "https://a.test/", "A", "https://a.test/", 1}},
                              {"r2", {"11", "A", "https://a.test/", "A", "https://a.test/", 1}}};
    // Full adoption treats both as the deleted items and removes them, while exact adoption leaves
    // them alone.
    EXPECT_EQ(describe(plan(reference({}), chrome, links)), (Lines{"remove 40", "remove 41"}));
    EXPECT_TRUE(plan(reference({}), chrome, links, options(AdoptionPolicy::exactOnly)).operations.empty());
}

TEST(PlannerTest, SameTitledFoldersOfEqualScoreAreTakenInOrder) {
    // Five folders of one title on each side, none linked. The best pairs
    // (one match, nothing extra: c4 and c5) go first, in the reference's
    // order; then the pairs of one match and one extra, where each folder in
    // turn takes the first browser folder still free, whichever class of
    // equal contents it is in (c1 and c3 hold the same, c2 other things);
    // r5, sharing nothing with c2, takes it last.
    auto holding = [](const std::string& id, std::vector<BookmarkNode> children) {
        return F(id, "Folder", std::move(children));
    };
    auto a = [](const std::string& id) { return B(id, "A", "https://a.test/"); };
    auto b = [](const std::string& id) { return B(id, "B", "https://b.test/"); };
    SafariBookmarks safari = reference({holding("r1", {a("ra1"), b("rb1")}), holding("r2", {a("ra2"), b("rb2")}),
                                        holding("r3", {a("ra3"), b("rb3")}), holding("r4", {a("ra4")}),
                                        holding("r5", {a("ra5")})});
    ChromeBookmarks chrome = profile({holding("c1", {a("x1"), B("y1", "X", "https://x.test/")}),
                                      holding("c2", {b("x2"), B("y2", "Y", "https://y.test/")}),
                                      holding("c3", {a("x3"), B("y3", "X", "https://x.test/")}),
                                      holding("c4", {a("x4")}), holding("c5", {a("x5")})});
    // Runs with no links and full adoption, so the pairing comes only from titles and contents.
    SyncPlan adopted = plan(safari, chrome);
    std::vector<std::string> taken;
    // Each reference folder's link holds the browser id it adopted, read here through value.
    for (const char* id : {"r1", "r2", "r3", "r4", "r5"}) taken.push_back(adopted.links.at(id).value);
    EXPECT_EQ(taken, (std::vector<std::string>{"c4", "c5", "c1", "c3", "c2"}));
}

// The record's id is gone and no reference item is left; the browser's 40 shares only the date.
TEST(PlannerTest, AnUnrelatedBookmarkOfTheSameMillisecondIsNotRemoved) {
    // The linked item is gone from both sides; the browser holds another item
    // made in the same millisecond, which is the user's own.
    ChromeBookmarks chrome = profile({B("40", "Unrelated", "https://mine/", 1700000000123)});
    TextMap<LinkRecord> links{{"r1", {"10", "Old", "https://old/", "Old", "https://old/", 1700000000123}}};
    for (ChromeOnlyItems chromeOnly : {ChromeOnlyItems::keep, ChromeOnlyItems::removeCopies}) {
        SyncPlan kept = plan(reference({}), chrome, links, options(AdoptionPolicy::full, chromeOnly));
        // The streamed message is built only when the check fails, so front() is never called on
        // an empty plan.
        EXPECT_TRUE(kept.operations.empty()) << describe(kept).front();
        EXPECT_EQ(kept.chromeOnlyBookmarks, 1);
        // No orphan record means the link was not tied to 40 under either policy.
        EXPECT_TRUE(kept.orphanRecords.empty());
    }
}

// Sixty creations on a first sync do not need confirmation.
TEST(PlannerTest, FirstSyncNeedsConfirmationOnlyAboveTheCounts) {
    std::vector<BookmarkNode> many;
    for (int i = 0; i < 60; ++i) many.push_back(B("r" + std::to_string(i), "t", "https://t.test/" + std::to_string(i)));
    SyncPlan created = plan(reference(many), profile({}));
    EXPECT_EQ(created.summary.added, 60);
    EXPECT_FALSE(created.requiresConfirmation);
    std::vector<BookmarkNode> browserOnly;
    for (int i = 0; i < 21; ++i) browserOnly.push_back(B(std::to_string(100 + i), "t", "https://u.test/" + std::to_string(i), i));
    // Twenty-one removals of browser-only items do need confirmation.
    SyncPlan removing = plan(reference({}), profile(browserOnly), {}, options(AdoptionPolicy::full, ChromeOnlyItems::remove));
    EXPECT_EQ(removing.summary.removed, 21);
    EXPECT_TRUE(removing.requiresConfirmation);
}

// Walks as deep as the tree is tall would overflow the stack here.
TEST(PlannerTest, AChainFiveThousandDeepPlans) {
    // The leaf starts innermost; each loop pass wraps the current tree in one more folder.
    BookmarkNode reference = B("leaf", "leaf", "https://leaf.test/");
    BookmarkNode target = B("9999", "leaf", "https://leaf.test/", 1);
    // Built inside out, moving each level in (a braced list would copy it).
    for (int level = 5000; level > 0; --level) {
        BookmarkNode outerReference = F("r" + std::to_string(level), "level " + std::to_string(level));
        outerReference.children.push_back(std::move(reference));
        reference = std::move(outerReference);
        BookmarkNode outerTarget = F(std::to_string(10000 + level), "level " + std::to_string(level), {}, level);
        outerTarget.children.push_back(std::move(target));
        target = std::move(outerTarget);
    }
    // Qualified because the local variable reference hides the fixture function of the same name.
    SafariBookmarks safari = quendral::testing::reference({reference});
    ChromeBookmarks chrome = profile({target});
    SyncPlan adopted = plan(safari, chrome);
    // All 5000 folders and the leaf pair up, giving no operations and 5001 links.
    EXPECT_TRUE(adopted.operations.empty());
    EXPECT_EQ(adopted.links.size(), 5001u);
    SyncPlan created = plan(safari, profile({}));
    EXPECT_EQ(created.summary.added, 5001);
    SyncPlan removed = plan(quendral::testing::reference({}), chrome, {}, options(AdoptionPolicy::full, ChromeOnlyItems::remove));
    EXPECT_EQ(removed.summary.removed, 5001);
}

TEST(PlannerTest, RepeatedIdsInTheTargetDoNotHang) {
    // Id 20 appears twice, once nested inside itself, and a also appears twice.
    ChromeBookmarks chrome = profile({F("20", "A", {F("21", "B", {F("20", "A again", {a})})}), a});
    TextMap<LinkRecord> links{{"ra", linked(a)}, {"rf", linked(F("20", "A", {}))}};
    SyncPlan result = plan(reference({F("rf", "A", {ra})}), chrome, links, options(AdoptionPolicy::full, ChromeOnlyItems::remove));
    // Passes if planning finishes and rf still gets a link.
    EXPECT_EQ(result.links.count("rf"), 1u);
}

}  // namespace
}  // namespace quendral::testing
