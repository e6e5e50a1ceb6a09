/*
 * Interns texts in canonical form. Each distinct text gets a dense TextID in order of first sight
 * and is stored once in TextBlocks behind a length header. Ids are found again through an
 * open-addressed, linearly probed hash table that is kept at most half full. Side tables record
 * for each id whether its text holds a byte below tab, and its cached title key. Pair keys pack
 * two ids into one 64-bit number. The constructor interns the empty text first, so it always has
 * id 0.
 */
#include "core/planning/text_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/planning/title_key.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// The first id fills the high half and the second the low half: (3, 7) gives 0x0000000300000007.
std::uint64_t pack(TextID first, TextID second) {
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

}  // namespace

TextTable::TextTable() {
    slots_.assign(64, Slot{});
    idOfCanonical("");
}

void TextTable::reserve(std::size_t count) {
    starts_.reserve(count);
    holdsSeparator_.reserve(count);
    std::size_t size = slots_.size();
    while (size < 2 * count) size *= 2;
    // One table of the final size, not every size on the way to it.
    if (size > slots_.size()) grow(size);
}

// Probes from the hash's low bits and compares the high 32 bits as a tag before reading any stored
// text. It stops at a match or at the first empty slot, and the half-full rule ensures such a slot
// always exists.
std::size_t TextTable::slotOf(std::string_view canonical, std::uint64_t hash) const {
    std::size_t mask = slots_.size() - 1;
    auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& found = slots_[slot];
        if (found.id == noText || (found.tag == tag && stored(found.start) == canonical)) return slot;
    }
}

void TextTable::grow(std::size_t size) {
    std::vector<Slot> larger(size);
    std::size_t mask = larger.size() - 1;
    for (TextID id = 0; id < starts_.size(); ++id) {
        std::uint64_t hash = std::hash<std::string_view>{}(text(id));
        std::size_t slot = hash & mask;
        while (larger[slot].id != noText) slot = (slot + 1) & mask;
        larger[slot] = {id, static_cast<std::uint32_t>(hash >> 32), starts_[id]};
    }
    slots_ = std::move(larger);
}

// A short text gets a 32-bit length before it; a text of largeMark bytes or more gets a 64-bit
// length followed by largeMark. The four bytes just before the text are therefore either its
// length or the mark. The pointer returned is to the text's first byte, and no terminator is
// written.
const char* TextTable::keep(std::string_view text) {
    bool large = text.size() >= largeMark;
    std::size_t header = large ? sizeof(std::uint64_t) + sizeof(std::uint32_t) : sizeof(std::uint32_t);
    char* room = blocks_.take(header + text.size());
    if (large) {
        auto length = static_cast<std::uint64_t>(text.size());
        std::memcpy(room, &length, sizeof length);
        std::memcpy(room + sizeof length, &largeMark, sizeof largeMark);
    } else {
        auto length = static_cast<std::uint32_t>(text.size());
        std::memcpy(room, &length, sizeof length);
    }
    char* start = room + header;
    std::copy(text.begin(), text.end(), start);
    return start;
}

TextID TextTable::id(std::string_view text) {
    // Most texts are ASCII, their own canonical form.
    if (text::isASCII(text)) return idOfCanonical(text);
    return idOfCanonical(text::canonical(text));
}

TextID TextTable::idOfCanonical(std::string_view canonical) {
    return idOfCanonical(canonical, std::hash<std::string_view>{}(canonical));
}

void TextTable::ids(std::span<const std::string_view> texts, std::span<TextID> into) {
    // A text's slot is fetched `ahead` texts before its turn, and the text the
    // slot names half as many before, each from the table as it is then: a
    // table grown in between costs a wasted fetch, never a wrong id.
    constexpr std::size_t ahead = 16;
    struct Pending {
        std::string canonical;  // for a text that is not its own canonical form
        std::string_view key;
        std::uint64_t hash = 0;
    };
    std::array<Pending, ahead> pending;
    auto fetchSlot = [&](std::size_t i) {
        // A view with null data stands for no text: it gets noText and is never interned, unlike
        // an empty text with non-null data.
        if (texts[i].data() == nullptr) return;
        Pending& entry = pending[i % ahead];
        if (text::isASCII(texts[i])) {
            entry.key = texts[i];
        } else {
            entry.canonical = text::canonical(texts[i]);
            entry.key = entry.canonical;
        }
        entry.hash = std::hash<std::string_view>{}(entry.key);
        __builtin_prefetch(&slots_[entry.hash & (slots_.size() - 1)]);
    };
    auto fetchText = [&](std::size_t i) {
        if (texts[i].data() == nullptr) return;
        const Slot& slot = slots_[pending[i % ahead].hash & (slots_.size() - 1)];
        if (slot.id != noText) __builtin_prefetch(slot.start);
    };
    // The loop runs `ahead` turns past the end to finish the last texts. With 3 texts, turns 16 to
    // 18 write ids 0 to 2, slot fetches stop after turn 2, and text fetches run only on turns 8 to
    // 10.
    for (std::size_t i = 0; i < texts.size() + ahead; ++i) {
        // Each turn's entry is used before the text `ahead` later takes its place.
        if (i >= ahead) {
            std::size_t turn = i - ahead;
            const Pending& entry = pending[turn % ahead];
            into[turn] = texts[turn].data() == nullptr ? noText : idOfCanonical(entry.key, entry.hash);
        }
        if (i < texts.size()) fetchSlot(i);
        if (i >= ahead / 2 && i - ahead / 2 < texts.size()) fetchText(i - ahead / 2);
    }
}

// A hit returns the stored id. A miss takes the next dense id, keeps the bytes, records the flag
// and fills the slot, and only then grows the table. Filling first keeps the slot index found
// above valid.
TextID TextTable::idOfCanonical(std::string_view canonical, std::uint64_t hash) {
    std::size_t slot = slotOf(canonical, hash);
    if (slots_[slot].id != noText) return slots_[slot].id;
    auto id = static_cast<TextID>(starts_.size());
    const char* start = keep(canonical);
    starts_.push_back(start);
    holdsSeparator_.push_back(std::any_of(canonical.begin(), canonical.end(),
                                          [](char c) { return static_cast<unsigned char>(c) < '\t'; }));
    slots_[slot] = {id, static_cast<std::uint32_t>(hash >> 32), start};
    if (2 * starts_.size() > slots_.size()) grow(2 * slots_.size());
    return id;
}

TextID TextTable::find(std::string_view text) const {
    std::string canonical = text::isASCII(text) ? std::string() : text::canonical(text);
    std::string_view key = text::isASCII(text) ? text : std::string_view(canonical);
    return slots_[slotOf(key, std::hash<std::string_view>{}(key))].id;
}

// A text flagged as having no byte below tab cannot hold a set made only of such bytes, so the
// scan is skipped.
bool TextTable::holdsAnyOf(TextID id, std::string_view bytes) const {
    bool belowTab = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < '\t'; });
    if (belowTab && !holdsSeparator_[id]) return false;
    return text(id).find_first_of(bytes) != std::string_view::npos;
}

// Matches either byte for byte or, for non-ASCII input, after canonicalizing it; differing ASCII
// input stays unequal, since it is its own canonical form.
bool TextTable::equals(TextID id, std::string_view text) const {
    std::string_view own = this->text(id);
    return own == text || (!text::isASCII(text) && own == text::canonical(text));
}

namespace {

// A title that holds no line break or tab and starts and ends with a visible
// ASCII character is its own title key.
bool isOwnTitleKey(std::string_view title) {
    auto visible = [](char c) { return c > ' ' && c < 0x7F; };
    return !title.empty() && visible(title.front()) && visible(title.back()) &&
           title.find_first_of("\t\n\r") == std::string_view::npos && title.find("\xE2\x80") == std::string_view::npos;
}

}  // namespace

// The cache grows lazily to cover every id interned so far. A title that is its own key maps to
// itself; any other title's computed key is interned, which can add new ids.
TextID TextTable::titleKey(TextID title) {
    if (title >= titleKeys_.size()) titleKeys_.resize(starts_.size(), noText);
    if (titleKeys_[title] == noText) {
        TextID key = isOwnTitleKey(text(title)) ? title : id(quendral::titleKey(text(title)));
        if (title >= titleKeys_.size()) titleKeys_.resize(starts_.size(), noText);
        titleKeys_[title] = key;
    }
    return titleKeys_[title];
}

// When the first text lacks the separator, the packed ids are the key. Otherwise the joined
// literal is split at its first separator, so ("a-b", "c") with '-' keys the same as ("a", "b-c").
std::uint64_t TextTable::pairKey(TextID first, char separator, TextID second) {
    if (!holdsAnyOf(first, std::string_view(&separator, 1))) return pack(first, second);
    std::string literal(text(first));
    literal += separator;
    literal += text(second);
    return pairKey(literal, separator);
}

// A literal without the separator keys as (its id, noText). Its parts go to idOfCanonical
// unchanged, without being canonicalized.
std::uint64_t TextTable::pairKey(std::string_view literal, char separator) {
    std::size_t split = literal.find(separator);
    if (split == std::string_view::npos) return pack(idOfCanonical(literal), noText);
    TextID head = idOfCanonical(literal.substr(0, split));
    return pack(head, idOfCanonical(literal.substr(split + 1)));
}

}  // namespace quendral
