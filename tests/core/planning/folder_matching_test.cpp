// Folder matching where it compares deep subtrees: chains with a second
// folder of the same title at each level, many same-titled siblings, small
// trees of few titles, and titles and URLs that hold the content keys'
// separators. Each family's plans are compared with a digest recorded from
// the matching as it was before it kept what it learnt of a subtree from one
// level to the next: the same inputs must keep giving the same plans.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/support/realistic_tree.h"
#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

using Children = std::vector<BookmarkNode>;

struct Pools {
    std::vector<std::string> titles;
    std::vector<std::string> urls;
};

const Pools plainPools{{"A", "B", " A", "a", "Level", "Sub"},
                       {"https://a.test/1", "HTTPS://A.test/1", "https://b.test", "https://b.test/", "https://c.test/x"}};
const Pools separatorPools{{"A", "B", "A\x02" "B", "x\x01y", "x", "Sub"},
                           {"https://a.test/1", "y\x01z", "u\x02v", "https://b.test", "HTTPS://B.test"}};

// Random reference trees of one shape, and the target a browser holds for
// them: the same content with its own ids, a little of it changed, and now
// and then links that take bookmarks out of other folders.
class Shapes {
public:
    Shapes(unsigned seed, const Pools& pools) : random_(seed), pools_(pools) {}

    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
    bool chance(int percent) { return below(100) < percent; }
    const std::string& pick(const std::vector<std::string>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

    BookmarkNode bookmark() { return B("r" + std::to_string(next_++), pick(pools_.titles), pick(pools_.urls)); }
    BookmarkNode folder(const std::string& title, Children children) {
        return F("r" + std::to_string(next_++), title, std::move(children));
    }
    Children items(int depth, int most) {
        Children result;
        for (int count = below(most + 1); count > 0; --count) {
            result.push_back(depth < 3 && chance(40) ? folder(pick(pools_.titles), items(depth + 1, most)) : bookmark());
        }
        return result;
    }

    // Each level: the chain's next folder and one or two folders of its title.
    Children twinChain(int depth) {
        Children children = items(2, 2);
        for (int level = depth; level > 0; --level) {
            std::string title = "Level " + std::to_string(level % 3);
            Children outer;
            outer.push_back(folder(title, std::move(children)));
            for (int twins = 1 + below(2); twins > 0; --twins) outer.push_back(folder(title, items(2, 3)));
            if (chance(30)) outer.push_back(bookmark());
            std::swap(outer[0], outer[static_cast<std::size_t>(below(static_cast<int>(outer.size())))]);
            children = std::move(outer);
        }
        return children;
    }

    Children siblings(int count) {
        Children result;
        for (int i = 0; i < count; ++i) result.push_back(folder("Folder", items(2, 3)));
        return result;
    }

    // The browser's copy: new ids and dates; some items dropped, retitled,
    // added or stored with the canonical URL; folders' children sometimes
    // in another order.
    BookmarkNode target(const BookmarkNode& node) {
        std::string id = std::to_string(100 + nextTarget_++);
        double date = static_cast<double>(nextTarget_);
        std::string title = chance(5) ? pick(pools_.titles) : node.title;
        if (!node.isFolder()) {
            std::string url = chance(30) ? testCanonicalURL(*node.url).value_or(*node.url) : *node.url;
            return B(id, title, url, date);
        }
        return F(id, title, targets(node.children), date);
    }
    Children targets(const Children& from) {
        Children result;
        for (const BookmarkNode& node : from) {
            if (!chance(6)) result.push_back(target(node));
            if (chance(4)) result.push_back(B(std::to_string(100 + nextTarget_++), pick(pools_.titles), pick(pools_.urls)));
        }
        if (result.size() > 1 && chance(10)) {
            std::swap(result.front(), result[static_cast<std::size_t>(below(static_cast<int>(result.size())))]);
        }
        return result;
    }

    // Links from a few reference bookmarks to browser bookmarks anywhere,
    // as a sync that matched them elsewhere would have left them.
    TextMap<LinkRecord> links(const SafariBookmarks& safari, const ChromeBookmarks& chrome) {
        std::vector<const BookmarkNode*> referenceBookmarks;
        for (const BookmarkNode* node : referenceNodes(safari)) {
            if (!node->isFolder()) referenceBookmarks.push_back(node);
        }
        std::vector<const BookmarkNode*> browserBookmarks;
        for (const BookmarkNode* node : allNodes({&chrome.roots[0].folder, &chrome.roots[1].folder})) {
            if (!node->isFolder()) browserBookmarks.push_back(node);
        }
        TextMap<LinkRecord> result;
        if (referenceBookmarks.empty() || browserBookmarks.empty() || !chance(50)) return result;
        for (int count = 1 + below(4); count > 0; --count) {
            const BookmarkNode& from = *referenceBookmarks[static_cast<std::size_t>(below(static_cast<int>(referenceBookmarks.size())))];
            const BookmarkNode& to = *browserBookmarks[static_cast<std::size_t>(below(static_cast<int>(browserBookmarks.size())))];
            result.insert_or_assign(from.id, LinkRecord{to.id, from.title, from.url, to.title, to.url, to.dateAdded});
        }
        return result;
    }

private:
    std::mt19937 random_;
    const Pools& pools_;
    int next_ = 1;
    int nextTarget_ = 0;
};

enum class Family { twinChains, siblings, smallTrees, separators };

struct RecordedFamily {
    const char* name;
    Family family;
    AdoptionPolicy adoption;
    std::uint64_t digest;  // of the plans of seeds 1 to 40, in order
};

class FolderMatchingTest : public ::testing::TestWithParam<RecordedFamily> {};

TEST_P(FolderMatchingTest, GivesTheRecordedPlans) {
    const RecordedFamily& recorded = GetParam();
    std::uint64_t digest = 0xCBF29CE484222325ULL;  // FNV-1a over the plans' digests
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Shapes shapes(seed, recorded.family == Family::separators ? separatorPools : plainPools);
        Children bar;
        switch (recorded.family) {
            case Family::twinChains: bar = shapes.twinChain(5 + shapes.below(20)); break;
            case Family::siblings: bar = shapes.siblings(5 + shapes.below(30)); break;
            case Family::smallTrees:
            case Family::separators: bar = shapes.items(0, 5); break;
        }
        SafariBookmarks safari = reference(std::move(bar), shapes.items(1, 3));
        ChromeBookmarks chrome = profile(shapes.targets(safari.favoritesBar.children), shapes.targets(safari.rootItems));
        TextMap<LinkRecord> links = shapes.links(safari, chrome);
        PlanOptions planOptions;
        planOptions.adoption = recorded.adoption;
        planOptions.canonicalURL = testCanonicalURL;
        SyncPlan plan = SafariToChromePlanner().plan(safari, chrome, links, planOptions);
        std::uint64_t one = bench::planDigest(plan);
        for (int shift = 0; shift < 64; shift += 8) digest = (digest ^ ((one >> shift) & 0xFF)) * 0x100000001B3ULL;
    }
    EXPECT_EQ(digest, recorded.digest) << std::hex << "digest 0x" << digest;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FolderMatchingTest,
    ::testing::Values(RecordedFamily{"TwinChainsFull", Family::twinChains, AdoptionPolicy::full, 0x9a9a1a2015e5329b},
                      RecordedFamily{"TwinChainsExact", Family::twinChains, AdoptionPolicy::exactOnly, 0x0da3eff9f73c0d86},
                      RecordedFamily{"SiblingsFull", Family::siblings, AdoptionPolicy::full, 0x602fbe44e27654b8},
                      RecordedFamily{"SiblingsExact", Family::siblings, AdoptionPolicy::exactOnly, 0x653b73e090d86302},
                      RecordedFamily{"SmallTreesFull", Family::smallTrees, AdoptionPolicy::full, 0x511df41c2c044106},
                      RecordedFamily{"SmallTreesExact", Family::smallTrees, AdoptionPolicy::exactOnly, 0x6ec29566c77a37b0},
                      RecordedFamily{"SeparatorsFull", Family::separators, AdoptionPolicy::full, 0x3897939953fe2c6b},
                      RecordedFamily{"SeparatorsExact", Family::separators, AdoptionPolicy::exactOnly, 0xf15aadfb9301f441}),
    [](const auto& info) { return info.param.name; });

TEST(FolderMatchingTest, ABookmarkTakenOutOfADeepFolderChangesWhatThatFolderHoldsForLaterLevels) {
    // The two "X" folders compete, so the bar's matching learns all below X1;
    // then "p" takes its linked bookmark out of Z2, deep in X1. At X1's level
    // Y2 must hold no more than Y1 and Y2 hold now: ya takes Y2, which holds
    // just what ya holds, and yb takes Y1 (which holds e besides).
    auto a = [](const std::string& id) { return B(id, "a", "https://a.test/"); };
    SafariBookmarks safari = reference({F("p", "P", {B("rm", "m", "https://m.test/")}),
                                        F("x1", "X", {F("ya", "Y", {F("za", "Z", {a("ra")})}),
                                                      F("yb", "Y", {F("zb", "Z", {a("rb")})})}),
                                        F("x2", "X")});
    ChromeBookmarks chrome = profile({F("10", "P"),
                                      F("20", "X", {F("21", "Y", {F("22", "Z", {a("23")}), B("24", "e", "https://e.test/")}),
                                                    F("25", "Y", {F("26", "Z", {a("27"), B("28", "m", "https://m.test/", 5)})})}),
                                      F("30", "X")});
    TextMap<LinkRecord> links{{"rm", {"28", "m", "https://m.test/", "m", "https://m.test/", 5}}};
    PlanOptions planOptions;
    planOptions.adoption = AdoptionPolicy::full;
    SyncPlan plan = SafariToChromePlanner().plan(safari, chrome, links, planOptions);
    EXPECT_EQ(plan.links.at("x1").value, "20");
    EXPECT_EQ(plan.links.at("rm").value, "28");
    EXPECT_EQ(plan.links.at("ya").value, "25");
    EXPECT_EQ(plan.links.at("yb").value, "21");
}

}  // namespace
}  // namespace quendral::testing
