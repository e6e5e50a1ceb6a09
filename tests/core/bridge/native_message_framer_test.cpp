/*
 * Tests NativeMessageFramer. frame prefixes a payload with its 4-byte length in native byte order
 * and refuses payloads over maxToChrome. append collects bytes across calls and returns each
 * payload on the call that completes it, and refuses a declared length over maxFromChrome. The
 * tests also check that a large buffer is given back, that payloads keep spare capacity for
 * in-place parsing, and that random splits of the stream change nothing.
 */
#include "core/bridge/native_message_framer.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendral {
namespace {

using Payloads = std::vector<std::string>;

// The length is copied in host byte order, the same native order the framer reads, so the test
// builds headers just as the browser would.
std::string header(std::uint32_t length) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

std::string framed(const std::string& payload) {
    return header(static_cast<std::uint32_t>(payload.size())) + payload;
}

// Runs the call and returns the NativeMessageError it throws. If nothing is thrown, the failure is
// recorded and a placeholder error is returned.
NativeMessageError errorOf(auto&& call) {
    try {
        call();
    } catch (const NativeMessageError& error) {
        return error;
    }
    ADD_FAILURE() << "no NativeMessageError thrown";
    return NativeMessageError(NativeMessageError::Kind::messageTooLarge, 0);
}

TEST(NativeMessageFramerTest, FrameWritesTheLengthInNativeOrderThenThePayload) {
    EXPECT_EQ(NativeMessageFramer::frame(""), std::string(4, '\0'));
    std::string bytes = NativeMessageFramer::frame(R"({"type":"ping"})");
    ASSERT_EQ(bytes.size(), 4u + 15u);
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    EXPECT_EQ(length, 15u);
    EXPECT_EQ(bytes.substr(4), R"({"type":"ping"})");
}

TEST(NativeMessageFramerTest, FrameAcceptsExactlyTheLimitTowardTheBrowser) {
    std::string largest(NativeMessageFramer::maxToChrome, 'x');
    // The 1048580 bytes are the 4-byte header plus the payload, which puts maxToChrome at 1048576;
    // 1048577 is one byte past it.
    EXPECT_EQ(NativeMessageFramer::frame(largest).size(), 1048580u);

    std::string tooLarge(1048577, 'x');
    EXPECT_EQ(errorOf([&] { NativeMessageFramer::frame(tooLarge); }),
              NativeMessageError(NativeMessageError::Kind::messageTooLarge, 1048577));
}

struct StreamCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Payloads> expected;  // what each call returns
};

class NativeMessageFramerStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(NativeMessageFramerStreamTest, ReturnsEachPayloadOnTheCallThatCompletesIt) {
    NativeMessageFramer framer;
    const StreamCase& c = GetParam();
    // Each chunk is paired with the payloads its append call must return.
    ASSERT_EQ(c.chunks.size(), c.expected.size());
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        EXPECT_EQ(framer.append(c.chunks[i]), c.expected[i]) << "call " << i;
    }
    // Every case ends on a frame boundary, so no bytes may be left buffered.
    EXPECT_EQ(framer.bufferedSize(), 0u);
}

std::vector<std::string> bytesOneByOne(const std::string& bytes) {
    std::vector<std::string> chunks;
    for (char c : bytes) chunks.emplace_back(1, c);
    return chunks;
}

// Produces emptyCalls empty results followed by last. For example, OneByteAtATime feeds an 11-byte
// frame (a 4-byte header and 7 payload bytes), which gives 10 empty calls and the payload on the
// 11th.
std::vector<Payloads> emptyThen(std::size_t emptyCalls, Payloads last) {
    std::vector<Payloads> calls(emptyCalls);
    calls.push_back(std::move(last));
    return calls;
}

// The cases cover several frames in one call, a header split 3 and 1, zero-length frames alone and
// between others, a frame completed in the same call that starts the next one, and an empty chunk,
// which must return nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeMessageFramerStreamTest,
    testing::Values(
        StreamCase{"TwoFramesInOneCall", {framed("{\"a\":1}") + framed("{\"b\":2}")},
                   {{"{\"a\":1}", "{\"b\":2}"}}},
        StreamCase{"OneByteAtATime", bytesOneByOne(framed("{\"a\":1}")),
                   emptyThen(10, {"{\"a\":1}"})},
        StreamCase{"ThreeBytesThenTheRest",
                   {header(2).substr(0, 3), header(2).substr(3) + "{}"},
                   {{}, {"{}"}}},
        StreamCase{"ZeroLengthFrame", {header(0)}, {{""}}},
        StreamCase{"ZeroLengthBetweenOthers", {framed("[1]") + header(0) + framed("[2]")},
                   {{"[1]", "", "[2]"}}},
        StreamCase{"FrameCompletedAcrossCallsWithTheNextOneStarted",
                   {framed("{\"a\":1}").substr(0, 6),
                    framed("{\"a\":1}").substr(6) + framed("{}").substr(0, 2),
                    framed("{}").substr(2)},
                   {{}, {"{\"a\":1}"}, {"{}"}}},
        StreamCase{"EmptyChunk", {""}, {{}}}),
    [](const auto& info) { return info.param.name; });

TEST(NativeMessageFramerTest, ADeclaredLengthAtTheLimitWaitsForItsPayload) {
    NativeMessageFramer framer;
    // A header declaring exactly maxFromChrome is accepted and the framer waits for more bytes.
    // After 1000 payload bytes, 1004 bytes are buffered: the header plus what has arrived.
    EXPECT_TRUE(framer.append(header(NativeMessageFramer::maxFromChrome)).empty());
    EXPECT_TRUE(framer.append(std::string(1000, 'x')).empty());
    // The header alone must not make the framer set the whole length aside.
    EXPECT_EQ(framer.bufferedSize(), 1004u);
}

TEST(NativeMessageFramerTest, ADeclaredLengthPastTheLimitFailsAndDropsTheFramesBeforeIt) {
    NativeMessageFramer framer;
    std::string bytes = framed("{\"a\":1}") + header(67108865);
    // The error carries the declared length, and the complete frame before the bad header is not
    // returned.
    EXPECT_EQ(errorOf([&] { framer.append(bytes); }),
              NativeMessageError(NativeMessageError::Kind::messageTooLarge, 67108865));
    // The offending header stays; nothing before it is handed out.
    EXPECT_EQ(framer.bufferedSize(), 4u);
}

TEST(NativeMessageFramerTest, TheLargestDeclaredLengthFailsAsSuch) {
    NativeMessageFramer framer;
    // The largest 32-bit length is reported as declared, with no wrap from adding the header size.
    EXPECT_EQ(errorOf([&] { framer.append(header(0xFFFFFFFF)); }).length, 0xFFFFFFFFu);
}

TEST(NativeMessageFramerTest, TheMemoryOfALargeMessageIsGivenBackOnceItIsCut) {
    struct Case {
        const char* name;
        std::string after;  // bytes that follow the large frame in the stream
    };
    std::vector<Case> cases{{"nothing", ""}, {"a small frame", framed("{}")}, {"part of a header", header(9).substr(0, 2)}};
    std::string large = framed(std::string(8 * 1024 * 1024, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeMessageFramer framer;
        std::string stream = large + c.after;
        std::size_t cut = 0;
        // As a socket hands it over: 64 KiB a read.
        for (std::size_t at = 0; at < stream.size(); at += 65536) {
            for (const std::string& payload : framer.append(std::string_view(stream).substr(at, 65536))) {
                cut += payload.size();
            }
        }
        // large.size() - 4 is the 8 MiB payload. Only the "a small frame" case adds a complete
        // frame, whose payload "{}" is 2 bytes; its frame is 6 bytes, above 4, while the 2-byte
        // partial header and the empty case add nothing.
        EXPECT_EQ(cut, large.size() - 4 + (c.after.size() > 4 ? 2 : 0));
        // Once the large payload is handed out, the framer's own buffer capacity falls back to at
        // most keptCapacity, even with a partial header still held.
        EXPECT_LE(framer.bufferCapacity(), NativeMessageFramer::keptCapacity);
    }
}

// The message reader parses a payload in place when it has this much room.
TEST(NativeMessageFramerTest, PayloadsKeepRoomPastTheirEnd) {
    NativeMessageFramer framer;
    for (const std::string& payload : framer.append(framed("{}") + framed(std::string(100000, 'x')))) {
        // At least 64 spare bytes of capacity past each payload's end, for both the tiny and the
        // large payload.
        EXPECT_GE(payload.capacity(), payload.size() + 64);
    }
}

TEST(NativeMessageFramerTest, AStreamSplitAtRandomPointsGivesTheSameMessages) {
    std::mt19937 random(20240611);  // fixed: the test is the same on every run
    Payloads sent;
    std::string stream;
    for (int i = 0; i < 300; ++i) {
        // Every 50th payload may be up to 200000 bytes and the rest up to 300, so frames both span
        // many chunks and fit many to a chunk. Zero-length payloads can also occur.
        std::size_t size = std::uniform_int_distribution<std::size_t>(0, i % 50 == 0 ? 200000 : 300)(random);
        std::string payload(size, '\0');
        // Payloads hold arbitrary bytes, including zeros, so the framer must go by the declared
        // length alone.
        for (char& c : payload) c = static_cast<char>(random());
        sent.push_back(payload);
        stream += framed(payload);
    }
    for (int round = 0; round < 5; ++round) {
        NativeMessageFramer framer;
        Payloads received;
        // Chunk limits of 1, 16, 256, 4096 and 65536 bytes for rounds 0 to 4. A drawn chunk can be
        // 0, which exercises empty appends.
        std::size_t maxChunk = round == 0 ? 1 : std::size_t{1} << (round * 4);
        for (std::size_t at = 0; at < stream.size();) {
            std::size_t chunk = std::uniform_int_distribution<std::size_t>(0, maxChunk)(random);
            // Clamped so the last chunk ends exactly at the end of the stream.
            chunk = std::min(chunk, stream.size() - at);
            for (auto& payload : framer.append(std::string_view(stream).substr(at, chunk))) {
                received.push_back(std::move(payload));
            }
            at += chunk;
        }
        EXPECT_EQ(received, sent) << "round " << round;
        EXPECT_EQ(framer.bufferedSize(), 0u);
    }
}

}  // namespace
}  // namespace quendral
