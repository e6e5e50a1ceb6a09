/*
 * Exercises LinkAnalysis::analyze, which checks stored link records (a reference item's id mapped
 * to a recorded browser node id, title, URL and date) against a working tree built from a browser
 * profile. It decides which records still name their node, which re-find another node and which
 * are given up. The Analysis helper owns every input, builds the tree and a desired index from the
 * reference's favorites bar, and runs the analysis once in its constructor. Tests then read
 * resolvedID and the distrusted, missing and trustedNodes results.
 */
#include "core/planning/link_analysis.h"

#include <gtest/gtest.h>

#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

// Fills both title/URL pairs of the record with the same values, so every test record describes
// one title and one URL.
LinkRecord record(std::string chromeID, std::string title, std::optional<std::string> url,
                  std::optional<double> date) {
    // title and url are copied, not moved, into the first pair because each is needed again for
    // the second.
    return {std::move(chromeID), title, url, title, url, date};
}

// Runs the analysis over a target and a reference with the given links.
class Analysis {
public:
    // Members are initialized in declaration order, so texts_ exists before tree_ and desired_ are
    // built from it, and safari_ is filled before the body reads its bar.
    Analysis(const ChromeBookmarks& chrome, SafariBookmarks safari, TextMap<LinkRecord> links)
        : safari_(std::move(safari)),
          links_(std::move(links)),
          texts_(std::make_shared<TextTable>()),
          tree_(chrome.roots, texts_),
          desired_(*texts_, {}) {
        // The pointers refer into the member copy safari_, not the constructor argument, so they
        // stay valid for the life of this object.
        std::vector<const BookmarkNode*> bar;
        for (const BookmarkNode& child : safari_.favoritesBar.children) bar.push_back(&child);
        desired_.add(bar);
        // Any syncing value other than true makes the analysis local; the verification cases show
        // a local profile accepting a matching date that another record shares, where an
        // account-synced one does not.
        bool local = chrome.roots[0].syncing != true;
        // Only the subtrees of nodes "1" and "2" are passed in, which is why a node under the
        // third root is neither resolved nor counted.
        result_ = LinkAnalysis::analyze(tree_, links_, desired_, {tree_.find("1"), tree_.find("2")}, local);
    }

    // Gives the node id that a reference item's link now resolves to, or nullopt when the analysis
    // gave the link up.
    std::optional<std::string> resolved(const std::string& referenceID) const {
        return result_.resolvedID(tree_, referenceID);
    }
    const LinkAnalysis& result() const { return result_; }

private:
    SafariBookmarks safari_;
    TextMap<LinkRecord> links_;
    std::shared_ptr<TextTable> texts_;
    WorkingTree tree_;
    DesiredIndex desired_;
    LinkAnalysis result_;
};

// One verification case: the browser node beside bookmark "99", the record of reference item "r",
// a record keyed "zz" that has no reference item, and the expected resolution and distrusted
// count.
struct VerifyCase {
    const char* name;
    bool syncing;
    BookmarkNode node;       // what the browser holds under the bar
    LinkRecord link;         // the link of reference item "r"
    LinkRecord other;        // a second link, of a deleted item, sharing dates or not
    std::optional<std::string> resolved;
    int distrusted;
};

class LinkVerificationTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(LinkVerificationTest, Resolves) {
    const VerifyCase& c = GetParam();
    // Bookmark "99", dated 7, sits beside the case's node; the "zz" record names it with date 7 or
    // with date 5, the latter making 5 a date that two records carry.
    Analysis analysis(profile({c.node, B("99", "elsewhere", "https://z.test/", 7)}, {}, c.syncing),
                      reference({B("r", "R", "https://r.test/")}), {{"r", c.link}, {"zz", c.other}});
    EXPECT_EQ(analysis.resolved("r"), c.resolved);
    EXPECT_EQ(analysis.result().distrusted, c.distrusted);
    // No case here may count a link as missing.
    EXPECT_EQ(analysis.result().missing, 0);
}

// A local profile accepts node 10 with a new title and URL on its recorded date 5 even though "zz"
// also carries 5. An account-synced profile accepts it when 5 is unique, but with 5 shared it
// needs the old title or the old URL, else the link is distrusted. Another date or another kind (a
// folder for a bookmark record) distrusts. An undated record passes on its title. A record naming
// node "2" resolves to nothing and is not counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkVerificationTest,
    ::testing::Values(
        VerifyCase{"LocalSameDateNewTexts", false, B("10", "new title", "https://new.test/", 5),
                   record("10", "old", "https://old.test/", 5), record("99", "x", "https://z.test/", 5), "10", 0},
        VerifyCase{"AccountUniqueDateNewTexts", true, B("10", "new title", "https://new.test/", 5),
                   record("10", "old", "https://old.test/", 5), record("99", "x", "https://z.test/", 7), "10", 0},
        VerifyCase{"AccountSharedDateNewTexts", true, B("10", "new title", "https://new.test/", 5),
                   record("10", "old", "https://old.test/", 5), record("99", "x", "https://z.test/", 5),
                   std::nullopt, 1},
        VerifyCase{"AccountSharedDateSameTitle", true, B("10", "old", "https://new.test/", 5),
                   record("10", "old", "https://old.test/", 5), record("99", "x", "https://z.test/", 5), "10", 0},
        VerifyCase{"AccountSharedDateSameURL", true, B("10", "new", "https://old.test/", 5),
                   record("10", "old", "https://old.test/", 5), record("99", "x", "https://z.test/", 5), "10", 0},
        VerifyCase{"OtherDate", false, B("10", "old", "https://old.test/", 6),
                   record("10", "old", "https://old.test/", 5), record("99", "x", "https://z.test/", 7),
                   std::nullopt, 1},
        VerifyCase{"NoDateSameTitle", false, B("10", "old", "https://new.test/"),
                   record("10", "old", "https://old.test/", std::nullopt), record("99", "x", "https://z.test/", 7), "10",
                   0},
        VerifyCase{"OtherKind", false, F("10", "old", {}, 5), record("10", "old", "https://old.test/", 5),
                   record("99", "x", "https://z.test/", 7), std::nullopt, 1},
        VerifyCase{"NamesARoot", false, B("10", "old", "https://old.test/", 5),
                   record("2", "old", std::nullopt, std::nullopt), record("99", "x", "https://z.test/", 7),
                   std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both records name node 10; compared as text, "10" sorts before "9" because '1' < '9', so
// reference "10" keeps the node and "9" is distrusted.
TEST(LinkAnalysisTest, TwoLinksToOneNodeGoToTheSmallerReferenceIdAsText) {
    Analysis analysis(profile({B("10", "a", "https://a.test/", 5)}),
                      reference({B("9", "a", "https://a.test/"), B("10", "a", "https://a.test/")}),
                      {{"9", record("10", "a", "https://a.test/", 5)}, {"10", record("10", "a", "https://a.test/", 5)}});
    EXPECT_EQ(analysis.resolved("10"), "10");
    EXPECT_EQ(analysis.resolved("9"), std::nullopt);
    EXPECT_EQ(analysis.result().distrusted, 1);
}

TEST(LinkAnalysisTest, ARecreatedBookmarkIsRefoundByAUniqueDate) {
    // Node 10 is gone and node 40 is the only node dated 5; it keeps the record's URL, so "r"
    // re-finds it despite the new title.
    Analysis analysis(profile({B("40", "renamed", "https://a.test/", 5)}), reference({B("r", "a", "https://a.test/")}),
                      {{"r", record("10", "a", "https://a.test/", 5)}});
    EXPECT_EQ(analysis.resolved("r"), "40");
    EXPECT_EQ(analysis.result().missing, 0);
}

struct UniqueDateCase {
    const char* name;
    BookmarkNode node;  // the only node with the recorded date
    LinkRecord link;    // of reference item "r", naming a node that is gone
    std::optional<std::string> resolved;
};

class UniqueDateRefindTest : public ::testing::TestWithParam<UniqueDateCase> {};

// A date only one record carries re-finds a node only when the node is of
// the record's kind and still has its title or its URL.
TEST_P(UniqueDateRefindTest, NeedsTheKindAndTheTitleOrURL) {
    const UniqueDateCase& c = GetParam();
    Analysis analysis(profile({c.node}), reference({B("r", "a", "https://a.test/")}), {{"r", c.link}});
    EXPECT_EQ(analysis.resolved("r"), c.resolved);
    // An unresolved re-find is counted as missing; a resolved one is not counted.
    EXPECT_EQ(analysis.result().missing, c.resolved ? 0 : 1);
}

// A folder matches a URL-less record by its title alone, but a bookmark record never matches a
// folder; a decomposed spelling of the same title still counts as that title.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueDateRefindTest,
    ::testing::Values(
        UniqueDateCase{"SameTitleOtherURL", B("40", "a", "https://moved.test/", 5),
                       record("10", "a", "https://a.test/", 5), "40"},
        UniqueDateCase{"SameURLOtherTitle", B("40", "renamed", "https://a.test/", 5),
                       record("10", "a", "https://a.test/", 5), "40"},
        UniqueDateCase{"TitleInAnotherSpelling", B("40", "caf\xC3\xA9", "https://moved.test/", 5),
                       record("10", decomposed("caf\xC3\xA9"), "https://a.test/", 5), "40"},
        UniqueDateCase{"NeitherTitleNorURL", B("40", "Unrelated", "https://mine.test/", 5),
                       record("10", "a", "https://a.test/", 5), std::nullopt},
        UniqueDateCase{"FolderWithTheTitle", F("40", "a", {}, 5), record("10", "a", std::nullopt, 5), "40"},
        UniqueDateCase{"FolderWithAnotherTitle", F("40", "b", {}, 5), record("10", "a", std::nullopt, 5),
                       std::nullopt},
        UniqueDateCase{"OtherKindSameTitle", F("40", "a", {}, 5), record("10", "a", "https://a.test/", 5),
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkAnalysisTest, AnAmbiguousDateNeverRefinds) {
    // Only one record has the date, but two bookmarks carry it.
    Analysis unique(profile({B("40", "a", "https://a.test/", 5), B("41", "b", "https://b.test/", 5)}),
                    reference({B("r", "a", "https://a.test/")}), {{"r", record("10", "a", "https://a.test/", 5)}});
    // Node 40 fits by title and URL, yet with node 41 also dated 5 the date singles out no node.
    EXPECT_EQ(unique.resolved("r"), std::nullopt);
    EXPECT_EQ(unique.result().missing, 1);
    // A candidate another link holds is not taken.
    Analysis held(profile({B("40", "a", "https://a.test/", 5)}),
                  reference({B("r", "a", "https://a.test/"), B("s", "s", "https://s.test/")}),
                  {{"r", record("10", "a", "https://a.test/", 5)}, {"s", record("40", "s", "https://s.test/", 5)}});
    // "s" verifies its recorded node 40 directly, so 40 is not free for "r" even though the date
    // and title fit.
    EXPECT_EQ(held.resolved("s"), "40");
    EXPECT_EQ(held.resolved("r"), std::nullopt);
}

TEST(LinkAnalysisTest, ARecreatedFolderIsRefoundThroughItsChildren) {
    // Account-synced, shared dates: the browser re-created folder F (10 -> 50)
    // and its child (11 -> 51); a second folder with the same date holds nothing of ours.
    ChromeBookmarks chrome = profile({F("50", "F", {B("51", "x", "https://x.test/", 5)}, 5), F("60", "F", {}, 5)}, {},
                                     true);
    TextMap<LinkRecord> links{{"f", record("10", "F", std::nullopt, 5)},
                              {"x", record("11", "x", "https://x.test/", 5)},
                              {"y", record("12", "y", "https://y.test/", 5)}};
    Analysis analysis(chrome, reference({F("f", "F", {B("x", "x", "https://x.test/")})}), links);
    // Three nodes carry date 5 and two folders are titled F, so no date is unique; still "x" lands
    // on 51 and "f" on 50, the folder holding it, not on the empty 60.
    EXPECT_EQ(analysis.resolved("x"), "51");
    EXPECT_EQ(analysis.resolved("f"), "50");
    // "y" has no reference item and its node 12 is absent; it stays unresolved and, as the missing
    // count of 0 shows, uncounted.
    EXPECT_EQ(analysis.resolved("y"), std::nullopt);
    EXPECT_EQ(analysis.result().missing, 0);
}

TEST(LinkAnalysisTest, AFolderWithASharedDateVerifiesThroughALinkedChild) {
    // Account-synced: the folder was renamed and its date is shared with a
    // deleted item's record; one of its children still verifies by its own link.
    auto analyze = [](double childDate) {
        ChromeBookmarks chrome =
            profile({F("10", "renamed", {B("12", "other", "https://o.test/"), B("11", "x", "https://x.test/", childDate)}, 5),
                     F("20", "F", {}, 5)},
                    {}, true);
        // Record "zz" names node 20 with date 5, so the folder's recorded date is shared, and the
        // folder's new title no longer matches.
        TextMap<LinkRecord> links{{"f", record("10", "F", std::nullopt, 5)},
                                  {"x", record("11", "x", "https://x.test/", 6)},
                                  {"zz", record("20", "gone", std::nullopt, 5)}};
        return Analysis(chrome, reference({F("f", "F", {B("x", "x", "https://x.test/")})}), links);
    };
    Analysis verified = analyze(6);
    EXPECT_EQ(verified.resolved("f"), "10");
    EXPECT_EQ(verified.resolved("x"), "11");
    // With the child's link failing too, the folder is given up.
    Analysis failed = analyze(7);
    EXPECT_EQ(failed.resolved("f"), std::nullopt);
    // Both the folder and its child are distrusted.
    EXPECT_EQ(failed.result().distrusted, 2);
}

TEST(LinkAnalysisTest, LinksOfDeletedItemsAreVerifiedButNeverCounted) {
    // Neither "gone" nor "lost" has a reference item: the first still verifies node 10, and the
    // second names the absent node 77.
    Analysis analysis(profile({B("10", "a", "https://a.test/", 5)}), reference({}),
                      {{"gone", record("10", "a", "https://a.test/", 5)}, {"lost", record("77", "b", "https://b.test/", 9)}});
    EXPECT_EQ(analysis.resolved("gone"), "10");
    // Only node 10 is trusted; the deleted items' links add to neither missing nor distrusted.
    EXPECT_EQ(analysis.result().trustedNodes.size(), 1u);
    EXPECT_EQ(analysis.result().missing, 0);
    EXPECT_EQ(analysis.result().distrusted, 0);
}

TEST(LinkAnalysisTest, NodesOutsideTheSyncedRootsAreNotCounted) {
    ChromeBookmarks chrome = profile({});
    // Node 30 goes under the third root, outside the "1" and "2" subtrees that are analysed.
    chrome.roots[2].folder.children = {B("30", "m", "https://m.test/", 5)};
    Analysis analysis(chrome, reference({B("r", "m", "https://m.test/")}), {{"r", record("30", "m", "https://m.test/", 5)}});
    EXPECT_EQ(analysis.resolved("r"), std::nullopt);
    EXPECT_EQ(analysis.result().distrusted, 0);
    EXPECT_EQ(analysis.result().missing, 0);
}

TEST(LinkAnalysisTest, NoLinksNothingResolved) {
    // An empty link map trusts no node and counts nothing, even though "r" and node 10 agree on
    // title and URL.
    Analysis analysis(profile({B("10", "a", "https://a.test/", 5)}), reference({B("r", "a", "https://a.test/")}), {});
    EXPECT_TRUE(analysis.result().trustedNodes.empty());
    EXPECT_EQ(analysis.result().distrusted + analysis.result().missing, 0);
}

}  // namespace
}  // namespace quendral::testing
