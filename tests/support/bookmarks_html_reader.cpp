/*
 * Reads Netscape bookmark HTML tag by tag rather than by lines, with any letter case, spacing and
 * quoting, and rebuilds BookmarksHTML sections. readTag splits one tag into an upper-case name and
 * decoded attributes, and readText takes the title that follows an <H3> or <A>. readBookmarksHTML
 * keeps a stack of Frames with the outer list at the bottom. A heading waits in namedFolder until
 * a <DL> opens its list or the next element shows it has none. A list closing at depth one becomes
 * a section, a deeper one nests in its parent, and closing the outer list ends the reading.
 */
#include "tests/support/bookmarks_html_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <string>

namespace quendral::testing {
namespace {

struct Tag {
    std::string name;  // upper case, "/DL" for a closing tag
    std::map<std::string, std::string> attributes;  // names in upper case, values decoded
};

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps toupper defined for bytes above 0x7F; in the default C
    // locale such bytes pass through unchanged, so UTF-8 text keeps its length.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Chooses 1 to 4 bytes by range; U+20AC gives 0xE2, 0x82, 0xAC: 0x20AC>>12 is 2, (0x20AC>>6)&0x3F
// is 2 and 0x20AC&0x3F is 0x2C.
void appendUTF8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

std::string decode(std::string_view text) {
    // The transparent comparator lets find take the string_view without building a string.
    // "&nbsp;" becomes U+00A0 in UTF-8.
    static const std::map<std::string, std::string, std::less<>> named{
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00A0"}};
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text[at] == '&' ? text.find(';', at) : std::string_view::npos;
        // A ";" more than 10 characters away means this "&" is plain text. It is copied, and
        // scanning resumes at the next character.
        if (end == std::string_view::npos || end - at > 10) {
            out += text[at++];
            continue;
        }
        std::string_view entity = text.substr(at + 1, end - at - 1);
        if (auto found = named.find(entity); found != named.end()) {
            out += found->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            // "&#233;" and "&#xE9;" both give U+00E9. Digits that do not parse fully, like
            // "&#12a;", are copied literally along with the semicolon.
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            std::string_view digits = entity.substr(hex ? 2 : 1);
            std::uint32_t scalar = 0;
            auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), scalar, hex ? 16 : 10);
            if (error != std::errc() || ptr != digits.data() + digits.size()) {
                out += text.substr(at, end - at + 1);
            } else {
                appendUTF8(out, scalar);
            }
        } else {
            out += text.substr(at, end - at + 1);
        }
        at = end + 1;
    }
    return out;
}

// The tag starting at `at` (a "<"), its end past the ">" in `end`.
Tag readTag(std::string_view html, std::size_t at, std::size_t& end) {
    Tag tag;
    std::size_t position = at + 1;
    auto skipSpaces = [&] {
        while (position < html.size() && std::isspace(static_cast<unsigned char>(html[position]))) ++position;
    };
    auto word = [&] {
        std::size_t from = position;
        while (position < html.size() && html[position] != '>' && html[position] != '=' &&
               !std::isspace(static_cast<unsigned char>(html[position]))) {
            ++position;
        }
        return html.substr(from, position - from);
    };
    tag.name = upper(word());
    for (;;) {
        skipSpaces();
        if (position >= html.size() || html[position] == '>') break;
        std::string name = upper(word());
        skipSpaces();
        std::string value;
        if (position < html.size() && html[position] == '=') {
            ++position;
            skipSpaces();
            if (position < html.size() && (html[position] == '"' || html[position] == '\'')) {
                char quote = html[position++];
                std::size_t close = html.find(quote, position);
                // An unclosed quote takes the rest of the text as the value.
                if (close == std::string_view::npos) close = html.size();
                value = decode(html.substr(position, close - position));
                position = std::min(close + 1, html.size());
            } else {
                value = decode(word());
            }
        }
        // A stray "=" reaches here with an empty name; its value is consumed but not stored.
        if (!name.empty()) tag.attributes[name] = value;
    }
    // With no ">" before the end of the text, end is the text's size.
    end = std::min(position + 1, html.size());
    return tag;
}

// The text up to the closing tag `closing` ("</A>"), decoded; `at` moves past it.
std::string readText(std::string_view html, std::size_t& at, std::string_view closing) {
    // The search runs on an upper-cased copy, so "</a>" matches too. upper keeps lengths, so the
    // offsets found apply to the original text.
    std::string rest = upper(html.substr(at));
    std::size_t close = rest.find(closing);
    // The message uses the tag without its "</", as in "unclosed H3>".
    if (close == std::string::npos) throw std::runtime_error("unclosed " + std::string(closing.substr(2)));
    std::string text = decode(html.substr(at, close));
    at += close + closing.size();
    return text;
}

// A signed value is accepted, so negative seconds are kept. The result is in milliseconds:
// "1700000000" gives 1.7e12.
std::optional<double> addDate(const Tag& tag) {
    auto found = tag.attributes.find("ADD_DATE");
    if (found == tag.attributes.end()) return std::nullopt;
    long long seconds = 0;
    const std::string& value = found->second;
    auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
    return static_cast<double>(seconds) * 1000;
}

// A folder being filled, and whether its heading marked it as the toolbar.
struct Frame {
    BookmarkNode folder;
    bool toolbar = false;
};

}  // namespace

std::vector<BookmarksHTML::Section> readBookmarksHTML(std::string_view html) {
    std::vector<BookmarksHTML::Section> sections;
    std::vector<BookmarkNode> looseItems;
    std::vector<Frame> open;  // the outer list first
    std::optional<Frame> namedFolder;  // an <H3> whose list has not opened yet
    bool finished = false;

    // An <H3> followed by no list is an empty folder.
    auto placeNamedFolder = [&] {
        // A heading before any list, such as the file's own title, is dropped.
        if (!namedFolder || open.empty()) return;
        open.back().folder.children.push_back(std::move(namedFolder->folder));
        namedFolder.reset();
    };

    // The loop jumps from "<" to "<"; readText moves `at` past a title, so text inside titles is
    // never read as tags. Nothing after the outer list's close is read.
    for (std::size_t at = html.find('<'); at != std::string_view::npos && !finished; at = html.find('<', at)) {
        std::size_t end = 0;
        Tag tag = readTag(html, at, end);
        at = end;
        if (tag.name == "DL") {
            // A <DL> with neither a waiting heading nor an empty stack pushes nothing.
            if (namedFolder) {
                open.push_back(std::move(*namedFolder));
                namedFolder.reset();
            } else if (open.empty()) {
                open.push_back({});
            }
        } else if (tag.name == "/DL") {
            placeNamedFolder();
            if (open.empty()) throw std::runtime_error("a list closes that never opened");
            Frame closed = std::move(open.back());
            open.pop_back();
            if (open.empty()) {
                // The outer list's own direct children are the loose items.
                looseItems = std::move(closed.folder.children);
                finished = true;
            } else if (open.size() == 1) {
                sections.push_back({std::move(closed.folder.title), std::move(closed.folder.children), closed.toolbar});
            } else {
                open.back().folder.children.push_back(std::move(closed.folder));
            }
        } else if (tag.name == "H3") {
            placeNamedFolder();
            // The id is left empty and the URL unset, which marks a folder.
            BookmarkNode folder{{}, readText(html, at, "</H3>"), std::nullopt, {}, addDate(tag)};
            auto toolbar = tag.attributes.find("PERSONAL_TOOLBAR_FOLDER");
            // The toolbar flag is compared case-insensitively, so "True" counts as well.
            namedFolder = Frame{std::move(folder), toolbar != tag.attributes.end() && upper(toolbar->second) == "TRUE"};
        } else if (tag.name == "A") {
            placeNamedFolder();
            if (open.empty()) throw std::runtime_error("a link outside every list");
            auto href = tag.attributes.find("HREF");
            // A link without HREF still gets a URL, the empty string, so it stays a link.
            std::string url = href == tag.attributes.end() ? std::string() : href->second;
            open.back().folder.children.push_back({{}, readText(html, at, "</A>"), std::move(url), {}, addDate(tag)});
        }
    }
    if (!finished) throw std::runtime_error("the outer list never closes");
    // Links directly in the outer list come last, as one section without a title.
    std::erase_if(looseItems, [](const BookmarkNode& item) { return !item.url; });
    if (!looseItems.empty()) sections.push_back({{}, std::move(looseItems), false});
    return sections;
}

}  // namespace quendral::testing
