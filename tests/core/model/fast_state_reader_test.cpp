/*
 * Checks FastStateReader against the general SyncState::fromJson path on the same bytes. The fast
 * reader may decline by returning nullopt. Whenever it does read a state, the general reader must
 * also read it and produce an equal SyncState. Ordinary inputs must be read by the fast reader
 * itself, tricky inputs need only agreement or a decline, and a state with a batch in flight must
 * be declined.
 */
#include "core/model/fast_state_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

std::optional<SyncState> general(const std::string& bytes) {
    // Both JsonReadError and any nlohmann exception count as a refusal, so malformed text and
    // wrong value types both end as nullopt.
    try {
        return SyncState::fromJson(json::parse(bytes));
    } catch (const json::JsonReadError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The quick reader never reads what the general one refuses, and reads the
// same state where both read.
void expectSameAsGeneral(const std::string& bytes) {
    std::optional<SyncState> fast = FastStateReader::read(bytes);
    // A decline always passes here; the ordinary test separately requires a result.
    if (!fast) return;
    std::optional<SyncState> expected = general(bytes);
    ASSERT_TRUE(expected.has_value()) << "read what the general reader refuses";
    EXPECT_EQ(*fast, *expected);
}

SyncState sampleState() {
    SyncState::Profile profile;
    // s1 carries every field, and s2 leaves out both URLs and the date. s3 packs quotes, a
    // backslash, a tab, multi-byte text and a -0.0 date into one link, to exercise string escaping
    // and signed zero.
    profile.links["s1"] = {"10", "Docs", "https://a/b", "Docs", "https://a/b", 1700000000123.5};
    profile.links["s2"] = {"11", "Folder", std::nullopt, "Folder", std::nullopt, std::nullopt};
    profile.links["s3"] = {"1234567890", "Caf\xC3\xA9 \"quoted\" \\ tab\t", "https://x.test/?q=\xE6\x97\xA5",
                           "Cafe\xCC\x81 renamed", "https://x.test/other", -0.0};
    // The 300 generated links, every third with a multi-byte suffix, make the encoded text long
    // and the links map large.
    for (int i = 0; i < 300; ++i) {
        std::string id = std::to_string(100 + i);
        std::string title = "Title number " + std::to_string(i) + (i % 3 == 0 ? " \xD0\x96\xD1\x83\xD1\x80" : "");
        profile.links["r" + id] = {id, title, "https://site.test/" + id, title, "https://site.test/" + id, 1e12 + i};
    }
    profile.targets = TargetFolders{"1", "2", true};
    profile.pendingAdoption = true;
    profile.rejectedURLs = {"javascript:x", "chrome://settings"};
    profile.approvedRemovals = {"77"};
    profile.parkedLinks["local"]["s9"] = {"90", "Parked", std::nullopt, "Parked", std::nullopt, 5.0};
    // An empty parked map under account must read back just as a filled one does.
    profile.parkedLinks["account"] = {};
    profile.inherited = true;
    profile.lastSync = Date{std::chrono::seconds{1741943702}};
    profile.reference = "profile:Default";
    profile.structure = TextMap<std::vector<std::string>>{{"bar", {"s1", "s2"}}, {"other", {}}};
    profile.twoWay = true;
    // One full profile and one default-constructed profile cover both ends of what a profile can
    // hold.
    return SyncState({{"Profile 1", profile}, {"Default", SyncState::Profile()}});
}

struct Case {
    const char* name;
    // name becomes the test-name suffix through the generator at instantiation, so it must be
    // alphanumeric and unique within its list.
    std::string bytes;
};

// States the quick reader must read itself.
std::vector<Case> ordinaryCases() {
    // Empty and Sample go through encoded(), while Compact writes the same state with json::write,
    // so layout must not matter. Explicit nulls, unknown keys at any depth, escapes, unordered
    // links, any int64 version and integer or long-decimal dates must all be read.
    return {
        {"Empty", SyncState().encoded()},
        {"Sample", sampleState().encoded()},
        {"Compact", json::write(sampleState().toJson())},
        {"EmptyProfile", R"({"version": 1, "profiles": {"p": {}}})"},
        {"Nulls", R"({"version": 1, "profiles": {"p": {"targets": null, "links": null, "lastSync": null,
             "inFlight": null, "reference": null, "structure": null, "parkedLinks": null}}})"},
        {"UnknownKeys", R"({"version": 1, "extra": [1, {"a": [true, null, "x"]}], "profiles": {"p": {"future": {"b": 2},
             "links": {"s": {"chromeID": "1", "safariTitle": "t", "chromeTitle": "t", "note": [3.5]}}}}})"},
        {"Escapes", R"({"version": 1, "profiles": {"\u0070": {"links": {"s\u00e9": {"chromeID": "1",
             "safariTitle": "a\"b\\c\/d\u0000e\ud83d\ude00", "chromeTitle": "x", "safariURL": null}}}}})"},
        {"LinksOutOfOrder", R"({"version": 1, "profiles": {"q": {}, "p": {"links": {
             "s3": {"chromeID": "3", "safariTitle": "c", "chromeTitle": "c"},
             "s1": {"chromeID": "1", "safariTitle": "a", "chromeTitle": "a"},
             "s2": {"chromeID": "2", "safariTitle": "b", "chromeTitle": "b"}}}}})"},
        {"OtherVersion", R"({"version": 7, "profiles": {}})"},
        {"HugeVersion", R"({"version": 9223372036854775807, "profiles": {}})"},
        {"DatesAsIntegers", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "safariTitle": "t",
             "chromeTitle": "t", "chromeDateAdded": 18446744073709551615}}}}})"},
        // A long decimal, whose value the parser itself can get wrong.
        {"LongDecimalDate", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "safariTitle": "t",
             "chromeTitle": "t", "chromeDateAdded": 1700000000123.50000000}}}}})"},
    };
}

// States where the two readers could part, judged as the general reader judges them.
std::vector<Case> trickyCases() {
    std::string inFlight = R"({"version": 1, "profiles": {"p": {"inFlight": {"requestID": "r", "pending": {}}}}})";
    // These cover refusals (wrong shapes, nulls, numbers out of range, bad UTF-8, a byte order
    // mark, trailing text), duplicate keys at several levels, names equal only under canonical
    // comparison, and 600-deep nesting. For each one the fast reader must either decline or agree.
    return {
        {"Blank", ""},
        {"NotJson", "not json"},
        {"AnArray", "[]"},
        {"NoProfiles", R"({"version": 1})"},
        {"NoVersion", R"({"profiles": {}})"},
        {"VersionAsFloat", R"({"version": 1.0, "profiles": {}})"},
        {"VersionPastInt64", R"({"version": 9223372036854775808, "profiles": {}})"},
        {"ProfilesNull", R"({"version": 1, "profiles": null})"},
        {"ProfileNotAnObject", R"({"version": 1, "profiles": {"p": 3}})"},
        {"LinkWithoutChromeTitle", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1",
             "safariTitle": "t"}}}}})"},
        {"LinkNull", R"({"version": 1, "profiles": {"p": {"links": {"s": null}}}})"},
        {"LinkChromeIDNull", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": null,
             "safariTitle": "t", "chromeTitle": "t"}}}}})"},
        {"DateAsString", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "safariTitle": "t",
             "chromeTitle": "t", "chromeDateAdded": "5"}}}}})"},
        {"DateTooLarge", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "safariTitle": "t",
             "chromeTitle": "t", "chromeDateAdded": 1e400}}}}})"},
        {"InFlight", inFlight},
        {"TwoWayAsNumber", R"({"version": 1, "profiles": {"p": {"twoWay": 1}}})"},
        {"RejectedHoldingANumber", R"({"version": 1, "profiles": {"p": {"rejectedURLs": ["a", 2]}}})"},
        {"RejectedHoldingNull", R"({"version": 1, "profiles": {"p": {"rejectedURLs": [null]}}})"},
        {"TargetsWithoutSyncs", R"({"version": 1, "profiles": {"p": {"targets": {"bookmarksBar": "1", "other": "2"}}}})"},
        {"FractionalSeconds", R"({"version": 1, "profiles": {"p": {"lastSync": "2025-03-14T09:15:02.5Z"}}})"},
        {"DateInWords", R"({"version": 1, "profiles": {"p": {"lastSync": "14 March 2025"}}})"},
        {"StructureHoldingAString", R"({"version": 1, "profiles": {"p": {"structure": {"a": "b"}}}})"},
        {"ParkedHoldingNull", R"({"version": 1, "profiles": {"p": {"parkedLinks": {"local": null}}}})"},
        {"InvalidUTF8InAName", "{\"version\": 1, \"profiles\": {\"p\xFF\": {}}}"},
        {"LoneSurrogateInUnknownKey", R"({"version": 1, "profiles": {}, "x": "\udfff"})"},
        {"ByteOrderMark", "\xEF\xBB\xBF{\"version\": 1, \"profiles\": {}}"},
        {"TrailingText", R"({"version": 1, "profiles": {}} x)"},
        {"VersionTwice", R"({"version": 1, "version": 2, "profiles": {}})"},
        {"ProfileTwice", R"({"version": 1, "profiles": {"p": {"twoWay": true}, "p": {}}})"},
        {"CanonicallyEqualLinks", R"({"version": 1, "profiles": {"p": {"links": {
             "Caf\u00e9": {"chromeID": "1", "safariTitle": "a", "chromeTitle": "a"},
             "Cafe\u0301": {"chromeID": "2", "safariTitle": "b", "chromeTitle": "b"}}}}})"},
        {"LinkNameTwiceApart", R"({"version": 1, "profiles": {"p": {"links": {
             "s2": {"chromeID": "1", "safariTitle": "a", "chromeTitle": "a"},
             "s3": {"chromeID": "3", "safariTitle": "c", "chromeTitle": "c"},
             "s2": {"chromeID": "2", "safariTitle": "b", "chromeTitle": "b"}}}}})"},
        {"LinkKeyTwice", R"({"version": 1, "profiles": {"p": {"links": {"s": {"chromeID": "1", "chromeID": "2",
             "safariTitle": "t", "chromeTitle": "t"}}}}})"},
        {"TooDeep", R"({"version": 1, "profiles": {}, "x": )" + std::string(600, '[') + std::string(600, ']') + "}"},
    };
}

class FastStateReaderOrdinaryTest : public testing::TestWithParam<Case> {};

TEST_P(FastStateReaderOrdinaryTest, ReadsWhatTheGeneralReaderReads) {
    // Ordinary inputs must not be declined, and what is read must then equal the general result.
    EXPECT_TRUE(FastStateReader::read(GetParam().bytes).has_value());
    expectSameAsGeneral(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastStateReaderOrdinaryTest, testing::ValuesIn(ordinaryCases()),
                         [](const auto& info) { return info.param.name; });

class FastStateReaderTrickyTest : public testing::TestWithParam<Case> {};

TEST_P(FastStateReaderTrickyTest, NeverReadsWhatTheGeneralReaderRefuses) {
    // Only agreement is required, so declining every tricky input passes.
    expectSameAsGeneral(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastStateReaderTrickyTest, testing::ValuesIn(trickyCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FastStateReaderTest, LeavesABatchInFlightToTheGeneralReader) {
    SyncState state = sampleState();
    InFlightApply apply;
    apply.requestID = "R-1";
    apply.pending["new-1"] = {"s3", "New", "https://n/", ChromeNodeRef::existing("1"), "New", "https://n/"};
    state.profiles.at("Profile 1").inFlight = apply;
    // Everything else is the ordinary sample, so the pending batch alone makes the fast reader
    // decline.
    EXPECT_FALSE(FastStateReader::read(state.encoded()).has_value());
}

}  // namespace
}  // namespace quendral
