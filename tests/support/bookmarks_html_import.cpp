/*
 * Reads an exported bookmark file by strict line rules, as a line-based importer would, and builds
 * what that importer should get from the exported nodes, so a test can compare the two with ==.
 * importBookmarksHTML walks the text one line at a time and keeps a stack of the child lists that
 * are open. element splits each "<DT><TAG ...>title</TAG>" line with attributesOf and
 * unescapeEntities. A line that breaks the rules is reported with ADD_FAILURE, not thrown.
 * expectedImport applies the same reductions on the model side, and PrintTo gives gtest a readable
 * form for mismatches.
 */
#include "tests/support/bookmarks_html_import.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace quendral::testing {
namespace {

// Only the five listed entities are replaced, and no entry is a prefix of another, so table order
// does not matter; anything else stays literal, so "a&amp;b&copy;" becomes "a&b&copy;".
std::string unescapeEntities(std::string_view text) {
    static const std::vector<std::pair<std::string_view, char>> entities = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (std::size_t index = 0; index < text.size();) {
        auto entity = std::find_if(entities.begin(), entities.end(),
                                   [&](const auto& pair) { return text.substr(index).starts_with(pair.first); });
        if (entity == entities.end()) {
            out += text[index++];
        } else {
            out += entity->second;
            index += entity->first.size();
        }
    }
    return out;
}

// Reads NAME="value" pairs separated by spaces. A value ends at the next double quote, so it
// cannot hold a raw quote. A repeated name keeps its last value.
std::map<std::string, std::string> attributesOf(std::string_view text) {
    std::map<std::string, std::string> attributes;
    std::size_t index = 0;
    while (index < text.size()) {
        if (text[index] == ' ') {
            ++index;
            continue;
        }
        std::size_t nameEnd = text.find("=\"", index);
        // With no `="` left, nameEnd is npos and so is valueEnd, which ends the loop as malformed;
        // ` HREF="x" ADD_DATE="5"` yields HREF=x and ADD_DATE=5.
        std::size_t valueEnd = nameEnd == std::string_view::npos ? nameEnd : text.find('"', nameEnd + 2);
        if (valueEnd == std::string_view::npos) {
            ADD_FAILURE() << "malformed attributes: " << text;
            break;
        }
        std::string name(text.substr(index, nameEnd - index));
        // Digits and lower case both fail this check, but the attribute is still stored after the
        // failure is recorded.
        if (!std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; })) {
            ADD_FAILURE() << "attribute name not upper case: " << name;
        }
        attributes[name] = unescapeEntities(text.substr(nameEnd + 2, valueEnd - nameEnd - 2));
        index = valueEnd + 1;
    }
    return attributes;
}

// Only an unsigned decimal that fills the whole value and is at most 2^32 counts: "4294967296"
// passes, while "4294967297", "-1", "" or "12s" give no date. The value stays in seconds.
std::optional<std::int64_t> importedDate(const std::map<std::string, std::string>& attributes) {
    auto found = attributes.find("ADD_DATE");
    if (found == attributes.end()) return std::nullopt;
    std::uint64_t seconds = 0;
    const std::string& text = found->second;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds > (std::uint64_t(1) << 32)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

// An element line "<DT><TAG attributes>title</TAG>"; nothing unless it is one.
std::optional<ImportedBookmark> element(std::string_view line, std::string_view tag) {
    const std::string open = "<DT><" + std::string(tag);
    const std::string close = "</" + std::string(tag) + ">";
    if (!line.starts_with(open)) return std::nullopt;
    line.remove_prefix(open.size());
    // The attributes end at the first ">", the title at the first closing tag.
    std::size_t end = line.find('>');
    std::size_t closing = line.find(close);
    // The line must end exactly with the closing tag, and that tag must come after the first ">";
    // "<DT><A HREF=\"u\">t</A>x" fails.
    if (end == std::string_view::npos || closing == std::string_view::npos || closing < end ||
        closing + close.size() != line.size()) {
        ADD_FAILURE() << "not one element: " << line;
        return std::nullopt;
    }
    auto attributes = attributesOf(line.substr(0, end));
    ImportedBookmark node;
    node.title = unescapeEntities(line.substr(end + 1, closing - end - 1));
    node.addDate = importedDate(attributes);
    // operator[] yields "" for a link without HREF, so such a link still has a URL set; folders
    // keep none.
    if (tag == "A") node.url = attributes["HREF"];
    // The toolbar flag is set only when the value is exactly "true".
    node.toolbar = attributes["PERSONAL_TOOLBAR_FOLDER"] == "true";
    return node;
}

// Line breaks in texts become spaces.
std::string flattenedLines(std::string text) {
    // CRLF pairs go first, so each becomes one space, not two: "a\r\nb\nc" becomes "a b c".
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

}  // namespace

// gtest finds this through argument-dependent lookup when it prints a mismatch; children print
// recursively inside the braces, as {"t" url=u {"c"}}.
void PrintTo(const ImportedBookmark& node, std::ostream* out) {
    *out << "{\"" << node.title << "\"";
    if (node.url) *out << " url=" << *node.url;
    if (node.addDate) *out << " date=" << *node.addDate;
    if (node.toolbar) *out << " toolbar";
    for (const auto& child : node.children) {
        *out << " ";
        PrintTo(child, out);
    }
    *out << "}";
}

// The stack holds pointers to child vectors. Appends only ever go to the innermost vector, and no
// list inside its elements is open while that vector grows, so the stored pointers stay valid.
// lastFolder is the latest heading whose list has not opened yet.
std::vector<ImportedBookmark> importBookmarksHTML(std::string_view html) {
    std::vector<ImportedBookmark> top;
    std::vector<std::vector<ImportedBookmark>*> open;
    ImportedBookmark* lastFolder = nullptr;
    std::size_t start = 0;
    while (start < html.size()) {
        std::size_t end = html.find('\n', start);
        if (end == std::string_view::npos) end = html.size();
        std::string_view line = html.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);  // files saved on Windows
        // Only leading spaces are removed. On an all-space line find_first_not_of gives npos, and
        // min turns that into the whole line, leaving it empty.
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));

        // The first list opens the top level; after that, a list opens only right after a heading
        // and becomes that folder's children.
        if (line.starts_with("<DL><p>")) {
            if (open.empty()) {
                open.push_back(&top);
            } else if (lastFolder) {
                open.push_back(&lastFolder->children);
            } else {
                ADD_FAILURE() << "a list that belongs to no folder";
                // Stops early and returns what was read so far.
                return top;
            }
            // Cleared so that a second list after the same heading counts as belonging to no
            // folder.
            lastFolder = nullptr;
        } else if (line.starts_with("</DL>")) {
            if (open.empty()) ADD_FAILURE() << "a list closed that was never opened";
            if (!open.empty()) open.pop_back();
        } else if (auto folder = element(line, "H3")) {
            if (open.empty()) continue;  // the heading of the file itself
            open.back()->push_back(std::move(*folder));
            // Points into the vector that was just appended to. The next append to that vector
            // either replaces or clears lastFolder first.
            lastFolder = &open.back()->back();
        } else if (auto bookmark = element(line, "A")) {
            if (open.empty()) ADD_FAILURE() << "a bookmark outside every list";
            if (!open.empty()) open.back()->push_back(std::move(*bookmark));
            // A link between a heading and a list means the list no longer belongs to that
            // heading.
            lastFolder = nullptr;
        }
    }
    EXPECT_TRUE(open.empty()) << "lists left open";
    return top;
}

// dateAdded is divided by 1000 and truncated, so 1700000000999.0 becomes 1700000000. Zero,
// negative values or results above 2^32 give no date, matching importedDate. The URL is kept as it
// is; only the title is flattened.
ImportedBookmark expectedImport(const BookmarkNode& node) {
    ImportedBookmark imported{flattenedLines(node.title), node.url, std::nullopt, false, {}};
    if (node.dateAdded && *node.dateAdded > 0 && *node.dateAdded / 1000 <= double(std::int64_t(1) << 32)) {
        imported.addDate = static_cast<std::int64_t>(*node.dateAdded / 1000);
    }
    // A bookmark's children are left out, because its line in the file cannot carry any.
    if (!node.url) {
        for (const auto& child : node.children) imported.children.push_back(expectedImport(child));
    }
    return imported;
}

// Each section becomes one top-level heading. The section title is not flattened, and the section
// carries the toolbar flag.
std::vector<ImportedBookmark> expectedImport(const std::vector<BookmarksHTML::Section>& sections) {
    std::vector<ImportedBookmark> top;
    for (const auto& section : sections) {
        ImportedBookmark heading{section.title, std::nullopt, std::nullopt, section.toolbar, {}};
        for (const auto& item : section.items) heading.children.push_back(expectedImport(item));
        top.push_back(std::move(heading));
    }
    return top;
}

}  // namespace quendral::testing
