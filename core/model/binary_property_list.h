#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The layout of a binary property list ("bplist00"), read from its trailer
// and offset table without parsing the objects: enough to measure nesting
// and to mend, in place, what the parser would mishandle. Every read is
// bounds-checked; what cannot be read is left to the parser to refuse.
class BinaryPropertyList {
public:
    // Nothing when the bytes have no readable trailer and offset table.
    static std::optional<BinaryPropertyList> of(std::string_view bytes);

    std::uint64_t count() const { return count_; }
    std::uint64_t top() const { return top_; }

    // The objects a container refers to: an array's or a set's elements, a
    // dictionary's keys and then its values; empty for anything else.
    std::vector<std::uint64_t> references(std::uint64_t object) const;

    // The bytes with what the parser cannot represent mended, every offset
    // kept: a lone UTF-16 surrogate in a string becomes U+FFFD (the parser
    // would drop it), and a dictionary with a key that is not a string
    // becomes `false` (the parser would refuse the whole file; the reader
    // treats it as what it is, not a dictionary with string keys).
    std::string mended() const;

private:
    explicit BinaryPropertyList(std::string_view bytes) : bytes_(bytes) {}

    struct Object {
        std::uint64_t offset;  // of the marker
        unsigned type;         // the marker's high four bits
        std::uint64_t length;  // elements, entries or code units
        std::uint64_t start;   // just past the marker and its length
    };
    std::optional<Object> object(std::uint64_t number) const;
    bool isString(std::uint64_t number) const;

    std::string_view bytes_;
    std::uint64_t offsetSize_ = 0, refSize_ = 0, count_ = 0, top_ = 0, table_ = 0;
};

}  // namespace quendral
