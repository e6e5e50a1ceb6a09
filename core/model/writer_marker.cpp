#include "core/model/writer_marker.h"

#include <limits>

#include "core/model/bookmark_walk.h"
#include "core/support/decimal_integer.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

constexpr std::string_view markerPrefix = "Quendral \u00B7 ";

// The digits the platform counts as hexadecimal and not upper case, fullwidth
// forms included.
bool isLowerHexDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') ||
           (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF41' && c <= U'\uFF46');
}

bool isMacID(std::string_view text) {
    std::u32string scalars = text::scalars(text);
    if (scalars.size() != 8) return false;
    for (char32_t c : scalars) {
        if (!isLowerHexDigit(c)) return false;
    }
    return true;
}

double dateKey(const WriterMarker& marker) {
    return marker.dateAdded.value_or(std::numeric_limits<double>::infinity());
}

}  // namespace

std::string WriterMarker::title(const MacIdentity& mac) {
    return std::string(markerPrefix) + mac.name + " (" + mac.id + ")";
}

namespace {

std::optional<WriterMarker::TitleParts> parseSpelling(std::string_view title) {
    if (!title.starts_with(markerPrefix) || !title.ends_with(")")) return std::nullopt;
    std::string_view inner = title.substr(markerPrefix.size(), title.size() - markerPrefix.size() - 1);
    std::size_t split = inner.rfind(" (");
    if (split == std::string_view::npos) return std::nullopt;
    std::string_view name = inner.substr(0, split);
    std::string_view id = inner.substr(split + 2);
    if (!isMacID(id) || name.empty()) return std::nullopt;
    return WriterMarker::TitleParts{std::string(name), std::string(id)};
}

}  // namespace

std::optional<WriterMarker::TitleParts> WriterMarker::parse(std::string_view title) {
    // The name and id keep the title's own spelling; the canonical form only
    // lets an equivalent spelling of the middle dot read too.
    if (auto parts = parseSpelling(title)) return parts;
    std::string canonical = text::canonical(title);
    if (canonical == title) return std::nullopt;
    return parseSpelling(canonical);
}

bool WriterMarker::isEmptyMarkerFolder(const BookmarkNode& node) {
    return node.children.empty() && isMarkerFolder(node);
}

bool WriterMarker::isMarkerFolder(const BookmarkNode& node) {
    return node.isFolder() && parse(node.title).has_value();
}

std::set<std::string, CanonicalLess> WriterMarker::markerSubtreeIDs(const BookmarkNode& folder) {
    std::set<std::string, CanonicalLess> ids;
    for (const BookmarkNode& child : folder.children) {
        if (!isMarkerFolder(child)) continue;
        BookmarkWalk::tree(child, [&](const BookmarkNode& node) { ids.insert(node.id); });
    }
    return ids;
}

std::vector<WriterMarker> WriterMarker::markers(const BookmarkNode& folder) {
    std::vector<WriterMarker> found;
    for (const BookmarkNode& child : folder.children) {
        if (child.url) continue;
        if (auto parts = parse(child.title)) {
            found.push_back({child.id, std::move(parts->id), std::move(parts->name), child.dateAdded});
        }
    }
    // `precedes` is no strict weak ordering once numeric and other ids mix, so a
    // standard sort could misbehave. An insertion sort that only asks
    // `precedes` stays defined and keeps equal markers in child order.
    for (std::size_t i = 1; i < found.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && precedes(found[i], found[j - 1])) --j;
        if (j == i) continue;
        WriterMarker moving = std::move(found[i]);
        for (std::size_t k = i; k > j; --k) found[k] = std::move(found[k - 1]);
        found[j] = std::move(moving);
    }
    return found;
}

bool WriterMarker::precedes(const WriterMarker& a, const WriterMarker& b) {
    double keyA = dateKey(a), keyB = dateKey(b);
    if (keyA != keyB) return keyA < keyB;
    auto numberA = decimalInteger(a.nodeID), numberB = decimalInteger(b.nodeID);
    if (numberA && numberB && *numberA != *numberB) return *numberA < *numberB;
    return CanonicalLess{}(a.nodeID, b.nodeID);
}

}  // namespace quendral
