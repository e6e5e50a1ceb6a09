// Feeds arbitrary bytes to the framer in arbitrary chunks and compares what it
// cuts with a plain reading of the whole stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/bridge/native_message_framer.h"

namespace {

using quendral::NativeMessageError;
using quendral::NativeMessageFramer;

struct Cut {
    std::vector<std::string> payloads;
    std::optional<std::uint64_t> refusedLength;
    std::size_t rest = 0;  // bytes after the last whole frame
};

// The frames of the stream, read one after the other from the start.
Cut reference(const std::string& stream) {
    Cut cut;
    std::size_t at = 0;
    while (stream.size() - at >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, stream.data() + at, 4);
        if (length > NativeMessageFramer::maxFromChrome) {
            cut.refusedLength = length;
            break;
        }
        if (stream.size() - at - 4 < length) break;
        cut.payloads.push_back(stream.substr(at + 4, length));
        at += 4 + length;
    }
    cut.rest = stream.size() - at;
    return cut;
}

bool isPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& of) {
    return prefix.size() <= of.size() && std::equal(prefix.begin(), prefix.end(), of.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    // The first bytes choose the chunk sizes; the rest is the stream.
    std::vector<std::size_t> chunkSizes(provider.ConsumeIntegralInRange<std::size_t>(1, 16));
    for (std::size_t& chunk : chunkSizes) chunk = provider.ConsumeIntegralInRange<std::size_t>(0, 64);
    chunkSizes.back() = std::max<std::size_t>(chunkSizes.back(), 1);  // empty appends, but progress
    const std::string stream = provider.ConsumeRemainingBytesAsString();
    const Cut expected = reference(stream);

    Cut chunked;
    NativeMessageFramer framer;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size() && !chunked.refusedLength; ++i) {
        std::size_t chunk = std::min(chunkSizes[i % chunkSizes.size()], stream.size() - at);
        try {
            for (std::string& payload : framer.append(std::string_view(stream).substr(at, chunk))) {
                chunked.payloads.push_back(std::move(payload));
            }
        } catch (const NativeMessageError& error) {
            chunked.refusedLength = error.length;
        }
        at += chunk;
    }

    if (chunked.refusedLength != expected.refusedLength) std::abort();
    if (expected.refusedLength) {
        // Frames completed by earlier chunks were handed out; the rest is dropped.
        if (!isPrefix(chunked.payloads, expected.payloads)) std::abort();
    } else if (chunked.payloads != expected.payloads || framer.bufferedSize() != expected.rest) {
        std::abort();
    }

    NativeMessageFramer whole;
    try {
        if (whole.append(stream) != expected.payloads || expected.refusedLength) std::abort();
    } catch (const NativeMessageError& error) {
        if (error.length != expected.refusedLength) std::abort();
    }

    for (const std::string& payload : expected.payloads) {
        if (NativeMessageFramer::frame(payload).compare(4, std::string::npos, payload) != 0) std::abort();
    }
    return 0;
}
