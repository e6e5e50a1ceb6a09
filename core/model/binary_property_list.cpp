/*
 * Inspects a binary property list without parsing it fully, and makes a mended copy of its bytes.
 * of validates the trailer and records the widths, the object count, the top object and the offset
 * table. object decodes one object's header, including a length that follows as an integer object
 * of its own, and references lists a container's in-range references. mended copies the bytes and
 * walks every object by number. It overwrites each lone UTF-16 surrogate with U+FFFD, and it turns
 * a dictionary with a non-string key into a false value when all its references are in range and
 * all its keys decode. Failed reads give nothing or an empty list rather than throwing.
 */
#include "core/model/binary_property_list.h"

#include <algorithm>

namespace quendral {
namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::uint64_t trailerSize = 32;

// Marker types (the high four bits of an object's first byte).
constexpr unsigned asciiString = 0x5;
constexpr unsigned utf16String = 0x6;
constexpr unsigned array = 0xA;
constexpr unsigned orderedSet = 0xB;
constexpr unsigned set = 0xC;
constexpr unsigned dictionary = 0xD;
constexpr char falseMarker = '\x08';

// The kinds whose low bits give a length, or 0x0F when a longer length follows.
bool hasLength(unsigned type) {
    return type == 0x4 || type == asciiString || type == utf16String || type == array || type == orderedSet ||
           type == set || type == dictionary;
}

// Reads a big-endian unsigned integer of `size` bytes; nothing past the end.
// Of a wider field only the last 8 bytes count, as the parser reads it.
std::optional<std::uint64_t> bigEndian(std::string_view bytes, std::uint64_t offset, std::uint64_t size) {
    // A zero size or a field running past the end gives nothing; comparing the remaining room
    // keeps offset + size from overflowing.
    if (size == 0 || offset > bytes.size() || bytes.size() - offset < size) return std::nullopt;
    // For example, a 10-byte field at 20 is read from bytes 22 to 29 only.
    if (size > 8) {
        offset += size - 8;
        size = 8;
    }
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Big-endian UTF-16 code units at `at`, each lone surrogate written over as U+FFFD.
void mendSurrogates(std::string& bytes, std::uint64_t at, std::uint64_t units) {
    auto unit = [&](std::uint64_t i) {
        return (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2 * i])) << 8) |
               static_cast<unsigned char>(bytes[at + 2 * i + 1]);
    };
    for (std::uint64_t i = 0; i < units; ++i) {
        unsigned current = unit(i);
        // A valid pair is left as it is, and both of its units are skipped.
        if (isHighSurrogate(current) && i + 1 < units && isLowSurrogate(unit(i + 1))) {
            ++i;
        } else if (isHighSurrogate(current) || isLowSurrogate(current)) {
            // FF FD is U+FFFD in big-endian UTF-16; it has the width of the unit it replaces, so
            // no offset moves.
            bytes[at + 2 * i] = '\xFF';
            bytes[at + 2 * i + 1] = '\xFD';
        }
    }
}

}  // namespace

std::optional<BinaryPropertyList> BinaryPropertyList::of(std::string_view bytes) {
    if (!bytes.starts_with(magic) || bytes.size() < magic.size() + trailerSize) return std::nullopt;
    std::uint64_t trailer = bytes.size() - trailerSize;
    BinaryPropertyList layout(bytes);
    layout.offsetSize_ = static_cast<unsigned char>(bytes[trailer + 6]);
    layout.refSize_ = static_cast<unsigned char>(bytes[trailer + 7]);
    auto count = bigEndian(bytes, trailer + 8, 8);
    auto top = bigEndian(bytes, trailer + 16, 8);
    auto table = bigEndian(bytes, trailer + 24, 8);
    // Any nonzero width is taken. The file is refused when the count exceeds the trailer position,
    // when the top is not one of the objects, or when the offset table does not fit before the
    // trailer.
    if (!count || !top || !table || layout.offsetSize_ == 0 || layout.refSize_ == 0 || *count > trailer ||
        *top >= *count || *table > trailer || (trailer - *table) / layout.offsetSize_ < *count) {
        return std::nullopt;
    }
    layout.count_ = *count;
    layout.top_ = *top;
    layout.table_ = *table;
    return layout;
}

std::optional<BinaryPropertyList::Object> BinaryPropertyList::object(std::uint64_t number) const {
    if (number >= count_) return std::nullopt;
    auto offset = bigEndian(bytes_, table_ + number * offsetSize_, offsetSize_);
    // The offset need only lie inside the bytes; it is not compared with the table.
    if (!offset || *offset >= bytes_.size()) return std::nullopt;
    auto marker = static_cast<unsigned char>(bytes_[*offset]);
    Object result{*offset, static_cast<unsigned>(marker >> 4), marker & 0x0Fu, *offset + 1};
    // A kind without a length, or an inline length below 15, is returned as read, with start just
    // past the marker.
    if (!hasLength(result.type) || result.length != 0x0F) return result;
    // A longer length follows as an integer object of its own.
    if (result.start >= bytes_.size()) return std::nullopt;
    auto intMarker = static_cast<unsigned char>(bytes_[result.start]);
    if ((intMarker >> 4) != 0x1) return std::nullopt;
    // The low bits give the width as a power of two; for example, 0x12 means a 4-byte length.
    std::uint64_t size = std::uint64_t{1} << (intMarker & 0x0F);
    auto length = bigEndian(bytes_, result.start + 1, size);
    if (!length) return std::nullopt;
    result.length = *length;
    result.start += 1 + size;
    return result;
}

std::vector<std::uint64_t> BinaryPropertyList::references(std::uint64_t number) const {
    auto found = object(number);
    if (!found) return {};
    bool isArray = found->type == array || found->type == orderedSet || found->type == set;
    if (!isArray && found->type != dictionary) return {};
    std::uint64_t slots = isArray ? found->length : found->length * 2;
    // The first test bounds length before it is doubled. The slots must fit between start and the
    // end of the bytes. Out-of-range references are left out, so the list can be shorter than the
    // slot count.
    if (found->length > bytes_.size() || (bytes_.size() - found->start) / refSize_ < slots) return {};
    std::vector<std::uint64_t> refs;
    refs.reserve(slots);
    for (std::uint64_t i = 0; i < slots; ++i) {
        auto ref = bigEndian(bytes_, found->start + i * refSize_, refSize_);
        if (ref && *ref < count_) refs.push_back(*ref);
    }
    return refs;
}

bool BinaryPropertyList::isString(std::uint64_t number) const {
    auto found = object(number);
    return found && (found->type == asciiString || found->type == utf16String);
}

std::string BinaryPropertyList::mended() const {
    std::string bytes(bytes_);
    for (std::uint64_t number = 0; number < count_; ++number) {
        auto found = object(number);
        if (!found) continue;
        if (found->type == utf16String) {
            // Only strings whose units all lie inside the bytes are mended.
            if (found->length <= (bytes_.size() - std::min<std::uint64_t>(found->start, bytes_.size())) / 2) {
                mendSurrogates(bytes, found->start, found->length);
            }
        } else if (found->type == dictionary) {
            // Only a dictionary whose references all read: what is broken
            // otherwise stays for the parser to refuse.
            std::vector<std::uint64_t> refs = references(number);
            // A short list means some reference was out of range, so the dictionary stays
            // unchanged.
            if (refs.size() != found->length * 2) continue;
            bool readable = true, stringKeys = true;
            for (std::uint64_t i = 0; i < found->length; ++i) {
                readable = readable && object(refs[i]).has_value();
                stringKeys = stringKeys && isString(refs[i]);
            }
            // Overwriting the marker byte makes the parser read a single false value in the
            // dictionary's place.
            if (readable && !stringKeys) bytes[found->offset] = falseMarker;
        }
    }
    return bytes;
}

}  // namespace quendral
