/*
 * Tests SyncRunner::canonicalURLs, which gathers the distinct URLs of a reference tree, sorts them
 * by bytes and asks the client for their canonical forms in batches. A batch's encoded addresses
 * plus one separator byte between each may total 524,288 bytes, and one address over 262,144
 * encoded bytes is never sent. Also tests syncableBookmarks and everyBookmarkSyncable. They drop
 * bookmarks whose URL got a null answer, was never sent, or was rejected before, while keeping
 * every folder. A client error during lookup ends it with that error.
 */
#include <gtest/gtest.h>

#include "core/bridge/app_to_extension.h"
#include "core/running/sync_runner.h"
#include "tests/support/fake_profile_client.h"
#include "tests/support/planning_fixtures.h"

namespace quendral {
namespace {

using testing::B;
using testing::F;
using testing::FakeBrowser;
using testing::FakeProfileClient;

// An address whose JSON form in a request takes exactly `size` bytes ("/"
// counts twice, as "\/"), told apart by `tag`.
std::string addressOfSize(std::size_t size, char tag) {
    std::string prefix = std::string("https://") + tag + ".test/";
    // The prefix holds three "/" characters, each written as "\/". For size 100,000, overhead is 2
    // + 15 + 3 = 20 and the padding is 99,980 bytes.
    std::size_t overhead = 2 + prefix.size() + 3;  // quotes, and the escape of each "/"
    return prefix + std::string(size - overhead, 'p');
}

// Bookmarks get ids "s0", "s1" and so on, alternating between the bar and one nested folder.
SafariBookmarks referenceOf(const std::vector<std::string>& urls) {
    std::vector<BookmarkNode> bar;
    std::vector<BookmarkNode> inner;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // Half in a folder, to read the whole tree.
        (i % 2 == 0 ? bar : inner).push_back(B("s" + std::to_string(i), "t", urls[i]));
    }
    bar.push_back(F("folder", "Folder", std::move(inner)));
    return testing::reference(std::move(bar));
}

struct LookupCase {
    const char* name;
    std::vector<std::string> urls;       // of the reference's bookmarks, in tree order
    std::set<std::string> nullAnswers;   // the browser has no canonical form for these
    std::vector<std::string> rejected;   // refused by the browser before
    std::vector<std::vector<std::string>> requests;  // the URLs of each canonicalize request
    int unsyncable;
};

class CanonicalLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(CanonicalLookupTest, SendsSortedBoundedBatchesAndKeepsWhatTakesPart) {
    const LookupCase& c = GetParam();
    // Canonical form is "canonical " plus the URL, or null for the case's nullAnswers.
    FakeBrowser browser(FakeBrowser::emptyProfile(), [&](const std::string& url) -> std::optional<std::string> {
        if (c.nullAnswers.count(url) > 0) return std::nullopt;
        return "canonical " + url;
    });
    FakeProfileClient client(browser);
    SafariBookmarks safari = referenceOf(c.urls);

    SyncRunner::CanonicalMap canonical = SyncRunner::canonicalURLs(safari, client);

    std::vector<std::vector<std::string>> sent;
    for (const auto& request : client.requests()) {
        EXPECT_EQ(request.kind, FakeProfileClient::Kind::canonicalize);
        sent.push_back(request.urls);
    }
    EXPECT_EQ(sent, c.requests);
    // Built from the batches actually sent, so a skipped oversized URL has no entry, and null
    // answers leave none either.
    SyncRunner::CanonicalMap expected;
    for (const auto& batch : c.requests) {
        for (const std::string& url : batch) {
            if (c.nullAnswers.count(url) == 0) expected[url] = "canonical " + url;
        }
    }
    EXPECT_EQ(canonical, expected);

    SafariBookmarks::Kept kept = SyncRunner::syncableBookmarks(safari, canonical, c.rejected);
    EXPECT_EQ(kept.removed, c.unsyncable);
    EXPECT_EQ(kept.bookmarks.stats().folders, safari.stats().folders) << "folders always stay";
    // When nothing is left out, a run plans with the reference itself.
    EXPECT_EQ(SyncRunner::everyBookmarkSyncable(safari, canonical, c.rejected), c.unsyncable == 0);
    if (c.unsyncable == 0) {
        EXPECT_EQ(kept.bookmarks, safari);
    }
}

const std::string a100 = addressOfSize(100'000, 'a');
const std::string b100 = addressOfSize(100'000, 'b');
const std::string c100 = addressOfSize(100'000, 'c');
const std::string d100 = addressOfSize(100'000, 'd');
const std::string e100 = addressOfSize(100'000, 'e');
const std::string f100 = addressOfSize(100'000, 'f');
const std::string largest = addressOfSize(262'144, 'l');
const std::string tooLarge = addressOfSize(262'145, 'm');

INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalLookupTest,
    ::testing::Values(
        LookupCase{"NoBookmarksNoRequest", {}, {}, {}, {}, 0},
        LookupCase{"RepeatedAddressSentOnce",
                   {"https://z/", "https://a/", "https://z/", "https://z/"}, {}, {},
                   {{"https://a/", "https://z/"}}, 0},
        LookupCase{"FiveOfOneHundredThousandBytesPerRequest",
                   {f100, c100, a100, e100, b100, d100}, {}, {},
                   {{a100, b100, c100, d100, e100}, {f100}}, 0},
        LookupCase{"LargestSentLargerSkipped", {tooLarge, largest, "https://x/"}, {}, {},
                   {{largest, "https://x/"}}, 1},
        LookupCase{"NullAnswerIsUnsyncable", {"https://a/", "https://b/", "https://b/"}, {"https://b/"}, {},
                   {{"https://a/", "https://b/"}}, 2},
        LookupCase{"RejectedIsDroppedDespiteItsForm", {"https://a/", "https://r/"}, {}, {"https://r/"},
                   {{"https://a/", "https://r/"}}, 1},
        LookupCase{"ExactSpellingsAndByteOrder", {"https://b/", "https://B/", "https://a/"}, {}, {},
                   {{"https://B/", "https://a/", "https://b/"}}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(CanonicalLookupTest, AddressesAreMeasuredAsTheRequestWritesThem) {
    EXPECT_EQ(AppToExtension::encode(json::Ordered(a100)).size(), 100'000u);
    EXPECT_EQ(AppToExtension::encode(json::Ordered(tooLarge)).size(), 262'145u);
    // 10 characters, two quotes and three escaped "/" make 15.
    EXPECT_EQ(AppToExtension::encode(json::Ordered("https://a/")).size(), 15u);
}

TEST(CanonicalLookupTest, EveryEscapeIsCountedAsTheRequestWritesIt) {
    // Padded to the largest address sent, and to one byte past it.
    for (std::string special : {"\"", "\\", "\x01", "\n", "\x7F", "\xC3\xA9", "e\xCC\x81", "\xFF", "\xE2\x80\xA8"}) {
        std::string start = "https://s.test/" + special;
        std::size_t size = AppToExtension::encode(json::Ordered(start)).size();
        std::string fits = start + std::string(262'144 - size, 'p');
        std::string over = start + std::string(262'145 - size, 'q');
        FakeBrowser browser(FakeBrowser::emptyProfile());
        FakeProfileClient client(browser);
        SyncRunner::canonicalURLs(referenceOf({over, fits}), client);
        ASSERT_EQ(client.requests().size(), 1u);
        EXPECT_EQ(client.requests()[0].urls, std::vector<std::string>{fits}) << "after " << special;
    }
}

TEST(CanonicalLookupTest, OneRequestHoldsAtMostHalfAMebibyte) {
    // 262,143 + 1 + 262,144 is the limit exactly: one request. 262,144 + 1 +
    // 262,144 passes it by one byte: two.
    std::string w = addressOfSize(262'143, 'w');
    std::string x = addressOfSize(262'144, 'x');
    std::string y = addressOfSize(262'144, 'y');
    std::string z = addressOfSize(262'144, 'z');
    FakeBrowser browser(FakeBrowser::emptyProfile());
    FakeProfileClient client(browser);
    // Sorted, w and x take 262,143 + 1 + 262,144 = 524,288 bytes, exactly the limit. y would pass
    // it, and y with z is 524,289, one over, so each goes alone.
    SyncRunner::canonicalURLs(referenceOf({z, y, x, w}), client);
    std::vector<std::vector<std::string>> sent;
    for (const auto& request : client.requests()) sent.push_back(request.urls);
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{w, x}, {y}, {z}}));
}

// A type unknown to the runner shows that the client's own exception reaches the caller.
struct RefusedRequest {
    int code;
};

TEST(CanonicalLookupTest, AFailedRequestEndsTheLookupWithItsOwnError) {
    FakeBrowser browser(FakeBrowser::emptyProfile());
    FakeProfileClient client(browser);
    int requests = 0;
    // The second request throws before it is answered. The three 262,144-byte addresses need one
    // request each.
    client.beforeRequest = [&](const FakeProfileClient::Request&) {
        if (++requests == 2) throw RefusedRequest{7};
    };
    SafariBookmarks safari =
        referenceOf({addressOfSize(262'144, 'a'), addressOfSize(262'144, 'b'), addressOfSize(262'144, 'c')});
    try {
        SyncRunner::canonicalURLs(safari, client);
        FAIL() << "no error";
    } catch (const RefusedRequest& error) {
        EXPECT_EQ(error.code, 7);
    }
    // The log counts the request whose hook threw, so 2 means the lookup stopped there.
    EXPECT_EQ(client.requests().size(), 2u) << "the third request is never sent";
}

}  // namespace
}  // namespace quendral
