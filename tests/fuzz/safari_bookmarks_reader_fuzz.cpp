// Feeds arbitrary bytes to the Safari bookmarks reader, as they are and with
// what the reader mends first (a binary layout, UTF-16 text): every outcome
// must be a tree or the reader's own error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/model/binary_property_list.h"
#include "core/model/property_list_nesting.h"
#include "core/model/safari_bookmarks_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto layout = quendral::BinaryPropertyList::of(bytes)) {
        // Mending never changes the length, so every offset still holds.
        if (layout->mended().size() != bytes.size()) __builtin_trap();
    }
    quendral::PropertyListNesting::exceedsLimit(bytes);
    try {
        quendral::SafariBookmarksReader::parse(bytes);
    } catch (const quendral::SafariBookmarksError&) {
    }
    return 0;
}
