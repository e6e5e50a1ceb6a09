/*
 * Checks the parsing of an RSS update feed whose items carry a version and a SHA-256 digest in the
 * quendral namespace, along with the choice of the newest release and the comparison of versions.
 * item and feed build the XML so each case changes a single field. Unusable items are skipped, and
 * input that is not XML, not a feed, or that has items but no usable one is refused with an
 * UpdateFeedError of a matching kind.
 */
#include "platform/update_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral {
namespace {

// 64 characters, the length of a SHA-256 digest in hex.
const std::string digest(64, 'a');

std::string item(const std::string& version, const std::string& url = "https://example.org/Q.tar.gz",
                 const std::string& length = "100", const std::string& sha256 = std::string(64, 'a')) {
    return "<item><title>Quendral " + version + "</title><quendral:version>" + version +
           "</quendral:version><quendral:sha256>" + sha256 + "</quendral:sha256><enclosure url=\"" + url +
           "\" length=\"" + length + "\" type=\"application/octet-stream\"/></item>";
}

std::string feed(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:quendral=\"urn:app.quendral.mac:updates\"><channel><title>Quendral</title>" +
           items + "</channel></rss>";
}

TEST(UpdateFeedTest, ReadsEveryUsableReleaseInOrder) {
    std::vector<UpdateRelease> releases = UpdateFeed::parse(feed(
        item("1.2.0") + "<item><description>no release</description></item>" +
        item("1.10.0", "https://example.org/other.tar.gz", " 5 ", std::string(64, 'F'))));
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0], (UpdateRelease{"1.2.0", "Quendral 1.2.0", "https://example.org/Q.tar.gz", 100, digest}));
    EXPECT_EQ(releases[1].version, "1.10.0");
    EXPECT_EQ(releases[1].length, 5u);
    EXPECT_EQ(releases[1].sha256, std::string(64, 'f'));
    // Versions compare by number, so 1.10.0 is newer than 1.2.0 although it sorts first as text.
    EXPECT_EQ(UpdateFeed::newest(releases)->version, "1.10.0");
    // An empty channel gives an empty list, not the noUsableRelease error that a channel with only
    // unusable items gives.
    EXPECT_TRUE(UpdateFeed::parse(feed("")).empty());
}

TEST(UpdateFeedTest, ItemsInOtherNamespacesOrIncompleteArePassedOver) {
    // Its version is in the urn:other namespace, so the item has no quendral version and is
    // skipped.
    std::string otherNamespace =
        "<item xmlns:x=\"urn:other\"><x:version>9.0</x:version><quendral:sha256>" + digest +
        "</quendral:sha256><enclosure url=\"https://e/\" length=\"1\"/></item>";
    std::vector<std::string> broken = {
        item("1.2.0", ""),                         // no file
        item("1.2.0", "https://e/", "0"),          // no length
        item("1.2.0", "https://e/", "-4"),
        item("1.2.0", "https://e/", "3000000000"),  // larger than any release
        item("1.2.0", "https://e/", "12abc"),
        item("1.2.0", "https://e/", "100", "abc"),  // no digest
        item("1.2.0", "https://e/", "100", std::string(64, 'g')),
        item("one.two"),
        item("1.2.0-beta"),
        item(""),
        otherNamespace,
    };
    for (const std::string& entry : broken) {
        // Each broken item comes before a good one, so the test checks that parsing skips the
        // broken item and goes on.
        std::vector<UpdateRelease> releases = UpdateFeed::parse(feed(entry + item("1.0.0")));
        ASSERT_EQ(releases.size(), 1u) << entry;
        EXPECT_EQ(releases[0].version, "1.0.0");
    }
}

TEST(UpdateFeedTest, WhatIsNoFeedIsRefusedWithItsKind) {
    struct Case {
        std::string text;
        UpdateFeedError::Kind kind;
    };
    std::vector<Case> cases = {
        {"", UpdateFeedError::Kind::notXML},
        {"<html><body>Sign in</body></html>", UpdateFeedError::Kind::notAFeed},
        {"<rss version=\"2.0\"></rss>", UpdateFeedError::Kind::notAFeed},
        {feed(item("1.2.0")).substr(0, 150), UpdateFeedError::Kind::notXML},
        {feed(item("1.2.0")) + "<trailing/>", UpdateFeedError::Kind::notXML},
        {"{\"version\": \"1.2.0\"}", UpdateFeedError::Kind::notXML},
        {feed(item("1.2.0", "")), UpdateFeedError::Kind::noUsableRelease},
    };
    for (const Case& entry : cases) {
        try {
            UpdateFeed::parse(entry.text);
            ADD_FAILURE() << "accepted: " << entry.text;
        } catch (const UpdateFeedError& error) {
            EXPECT_EQ(error.kind, entry.kind) << entry.text << ": " << error.what();
        }
    }
}

TEST(UpdateFeedTest, VersionsCompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Missing trailing parts count as zero and leading zeros are ignored, so "1.2", "1.2.0" and
    // "01.2" all compare equal.
    for (const Case& entry : std::vector<Case>{{"1.2.0", "1.2.0", 0},
                                               {"1.2", "1.2.0", 0},
                                               {"1.10.0", "1.9.9", 1},
                                               {"0.1.0", "0.2", -1},
                                               {"2", "1.99.99.99", 1},
                                               {"01.2", "1.2", 0}}) {
        EXPECT_EQ(UpdateFeed::compareVersions(entry.a, entry.b), entry.order) << entry.a << " " << entry.b;
        // Each pair is also checked the other way round, so swapping the arguments must flip the
        // sign.
        EXPECT_EQ(UpdateFeed::compareVersions(entry.b, entry.a), -entry.order) << entry.b << " " << entry.a;
    }
    // At most four numbers are accepted; "1.2.3.4.5" below has five.
    EXPECT_EQ(UpdateFeed::versionNumbers("1.2.3.4"), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // Empty parts, letters, a "v" prefix and a number too large for std::uint32_t all give an
    // empty result.
    for (const char* wrong : {"", "1.", ".1", "1..2", "1.2.3.4.5", "v1.2", "1.2b", "99999999999"}) {
        EXPECT_FALSE(UpdateFeed::versionNumbers(wrong)) << wrong;
    }
}

}  // namespace
}  // namespace quendral
