#pragma once

#include <optional>
#include <string_view>

#include "core/bridge/extension_message.h"

namespace quendral {

// Reads an extension message straight from simdjson's parse into the
// message's own types, without a generic JSON tree in between: a tree reply
// of a hundred thousand bookmarks reads many times faster. It reads exactly
// what ExtensionMessage::fromJson reads; for anything that reader refuses,
// and for the few inputs whose reading depends on the general parser's
// choices (a key given twice, a byte order mark), it gives nothing and the
// caller reads the payload the general way, which also gives the typed error.
struct FastMessageReader {
    // `allocated`: as ExtensionMessage::read's.
    static std::optional<ExtensionMessage> read(std::string_view payload, std::size_t allocated = 0);
};

}  // namespace quendral
