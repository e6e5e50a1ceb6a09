/*
 * Parses an RSS update feed into releases, keeping each item that has a dotted version, an
 * enclosure address with a positive length within the limit, and a 64-digit hex digest. parse
 * walks rss, channel and item; readItem gathers one item's fields, and usable judges them.
 * Failures are thrown as kinds of UpdateFeedError. versionNumbers and compareVersions order
 * versions numerically, and newest picks the highest.
 */
#include "platform/update_feed.h"

#include <algorithm>
#include <charconv>

#include <QByteArray>
#include <QXmlStreamReader>

namespace quendral {

UpdateFeedError::UpdateFeedError(Kind kind, const std::string& detail) : std::runtime_error(detail), kind(kind) {}

namespace UpdateFeed {
namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isDigest(const std::string& text) {
    // Exactly 64 characters of 0-9 and a-f. readItem lowercases the text first, so uppercase hex
    // passes too.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::uint64_t> positiveNumber(const QString& text) {
    std::string digits = text.trimmed().toStdString();
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Rejects empty text, signs, trailing characters, values too large for 64 bits, and zero.
    // Surrounding whitespace is trimmed first.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

// What one <item> said, before it is judged usable.
struct ItemFields {
    std::string version;
    std::string title;
    std::string url;
    std::optional<std::uint64_t> length;
    std::string sha256;
};

std::optional<UpdateRelease> usable(const ItemFields& item) {
    // Any missing or bad field drops the item without an error; an empty title is allowed.
    if (!versionNumbers(item.version) || item.url.empty() || !item.length || *item.length > maxReleaseLength ||
        !isDigest(item.sha256)) {
        return std::nullopt;
    }
    return UpdateRelease{item.version, item.title, item.url, *item.length, item.sha256};
}

ItemFields readItem(QXmlStreamReader& reader) {
    ItemFields item;
    const QString ours = qt(namespaceURI);
    // Only the item's own children count; nested elements are skipped whole.
    while (reader.readNextStartElement()) {
        // version and sha256 must be in the feed's own namespace, while title and enclosure must
        // have none; a prefixed title is skipped. A repeated element overwrites the earlier one.
        bool inOurs = reader.namespaceUri() == ours;
        bool plain = reader.namespaceUri().isEmpty();
        if (inOurs && reader.name() == u"version") {
            item.version = reader.readElementText().trimmed().toStdString();
        } else if (inOurs && reader.name() == u"sha256") {
            item.sha256 = reader.readElementText().trimmed().toLower().toStdString();
        } else if (plain && reader.name() == u"title") {
            // Child elements inside the title are skipped instead of raising an error.
            item.title = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toStdString();
        } else if (plain && reader.name() == u"enclosure") {
            item.url = reader.attributes().value("url").toString().trimmed().toStdString();
            item.length = positiveNumber(reader.attributes().value("length").toString());
            // The attributes are read at the start tag; skipping consumes the rest of the element.
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

}  // namespace

std::vector<UpdateRelease> parse(std::string_view xml) {
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<UpdateRelease> releases;
    bool sawRSS = false;
    bool sawChannel = false;
    std::size_t items = 0;
    if (reader.readNextStartElement()) {
        // If the root is not an unnamespaced rss element nothing is gathered, but the tail loop
        // still runs, so malformed XML is reported as notXML rather than notAFeed.
        sawRSS = reader.name() == u"rss" && reader.namespaceUri().isEmpty();
        while (sawRSS && reader.readNextStartElement()) {
            // channel and item are matched by local name in any namespace, and every channel's
            // items are gathered.
            if (reader.name() != u"channel") {
                reader.skipCurrentElement();
                continue;
            }
            sawChannel = true;
            while (reader.readNextStartElement()) {
                if (reader.name() != u"item") {
                    reader.skipCurrentElement();
                    continue;
                }
                ++items;
                if (auto release = usable(readItem(reader))) releases.push_back(std::move(*release));
            }
        }
    }
    // Read to the end, so that a broken tail is noticed too.
    while (!reader.atEnd() && !reader.hasError()) reader.readNext();
    if (reader.hasError()) {
        throw UpdateFeedError(UpdateFeedError::Kind::notXML, reader.errorString().toStdString());
    }
    if (!sawRSS || !sawChannel) throw UpdateFeedError(UpdateFeedError::Kind::notAFeed, "not an RSS channel");
    // A channel with no items yields an empty list. Items that are present but all unusable throw
    // instead.
    if (items > 0 && releases.empty()) {
        throw UpdateFeedError(UpdateFeedError::Kind::noUsableRelease, "no item names a version, file and digest");
    }
    return releases;
}

std::optional<std::vector<std::uint32_t>> versionNumbers(std::string_view version) {
    std::vector<std::uint32_t> numbers;
    while (true) {
        std::size_t dot = version.find('.');
        std::string_view part = version.substr(0, dot);
        std::uint32_t number = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        numbers.push_back(number);
        if (numbers.size() > 4) return std::nullopt;
        if (dot == std::string_view::npos) return numbers;
        version.remove_prefix(dot + 1);
    }
}

int compareVersions(std::string_view a, std::string_view b) {
    // An invalid version becomes empty and is padded with zeros, so it compares equal to "0".
    std::vector<std::uint32_t> left = versionNumbers(a).value_or(std::vector<std::uint32_t>{});
    std::vector<std::uint32_t> right = versionNumbers(b).value_or(std::vector<std::uint32_t>{});
    std::size_t size = std::max(left.size(), right.size());
    // Zero padding makes "1.2" equal "1.2.0". Vector comparison then goes part by part, so "1.10"
    // is newer than "1.9".
    left.resize(size, 0);
    right.resize(size, 0);
    if (left < right) return -1;
    if (right < left) return 1;
    return 0;
}

std::optional<UpdateRelease> newest(const std::vector<UpdateRelease>& releases) {
    std::optional<UpdateRelease> best;
    for (const UpdateRelease& release : releases) {
        // Only a strictly newer version replaces the best, so among equal versions the first
        // listed wins.
        if (!best || compareVersions(release.version, best->version) > 0) best = release;
    }
    return best;
}

}  // namespace UpdateFeed
}  // namespace quendral
