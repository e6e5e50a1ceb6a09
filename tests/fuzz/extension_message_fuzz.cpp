// Reads arbitrary payloads as extension messages: a read either gives a message
// or throws json::JsonReadError, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/bridge/extension_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view payload(reinterpret_cast<const char*>(data), size);
    quendral::ExtensionMessage message;
    try {
        message = quendral::ExtensionMessage::read(payload);
    } catch (const quendral::json::JsonReadError&) {
        return 0;
    }
    // What was read must be usable as the readers use it.
    quendral::ApplyResult result = message.applyResult();
    if (message.completed.value_or(0) != result.completed) std::abort();
    if (message.tree) {
        // Writing the tree back and reading it again gives the same tree.
        auto written = quendral::json::write(message.tree->toJson());
        if (!(quendral::ChromeBookmarks::fromJson(quendral::json::parse(written)) == *message.tree)) std::abort();
    }
    return 0;
}
