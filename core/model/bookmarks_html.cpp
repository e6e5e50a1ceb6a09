#include "core/model/bookmarks_html.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace quendral::BookmarksHTML {

namespace {

using Items = std::span<const BookmarkNode>;

constexpr std::string_view header =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n"
    "<DL><p>\n";
constexpr std::string_view footer = "</DL><p>\n";

void appendEscaped(std::string& out, std::string_view text, bool escapeQuotes) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\n': out += ' '; break;
        case '\r':
            // A CR LF pair is one line break, so one space.
            if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
            out += ' ';
            break;
        case '"':
            out += escapeQuotes ? "&quot;" : "\"";
            break;
        default: out += c;
        }
    }
}

void appendDate(std::string& out, const std::optional<double>& dateAdded) {
    // At or past 2^63 milliseconds (or not a number at all) there is no
    // sensible whole number of seconds, so no date is written.
    constexpr double limit = 9223372036854775808.0;
    if (!dateAdded || !(*dateAdded > 0) || !(*dateAdded < limit)) return;
    out += " ADD_DATE=\"" + std::to_string(static_cast<std::int64_t>(*dateAdded / 1000)) + "\"";
}

void appendIndent(std::string& out, int level) {
    out.append(static_cast<std::size_t>(4 * level), ' ');
}

void appendItem(std::string& out, const BookmarkNode& item, int listLevel) {
    appendIndent(out, listLevel + 1);
    if (item.url) {
        out += "<DT><A HREF=\"";
        appendEscaped(out, *item.url, true);
        out += '"';
        appendDate(out, item.dateAdded);
        out += '>';
        appendEscaped(out, item.title, false);
        out += "</A>\n";
    } else {
        out += "<DT><H3";
        appendDate(out, item.dateAdded);
        out += '>';
        appendEscaped(out, item.title, false);
        out += "</H3>\n";
    }
}

void openList(std::string& out, int level) {
    appendIndent(out, level);
    out += "<DL><p>\n";
}

void closeList(std::string& out, int level) {
    appendIndent(out, level);
    out += "</DL><p>\n";
}

// The list of `items` at `level`, each folder's children listed below it.
// Iterative: trees come from outside.
void renderFolder(std::string& out, Items items, int level) {
    struct Frame {
        Items items;
        std::size_t next;
        int level;
    };
    openList(out, level);
    std::vector<Frame> stack = {{items, 0, level}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.items.size()) {
            closeList(out, frame.level);
            stack.pop_back();
            continue;
        }
        const BookmarkNode& item = frame.items[frame.next++];
        const int listLevel = frame.level;
        appendItem(out, item, listLevel);
        if (!item.url) {
            openList(out, listLevel + 1);
            stack.push_back({item.children, 0, listLevel + 1});
        }
    }
}

void appendSection(std::string& out, std::string_view title, Items items, bool toolbar) {
    out += "    <DT><H3";
    if (toolbar) out += " PERSONAL_TOOLBAR_FOLDER=\"true\"";
    out += '>';
    appendEscaped(out, title, false);
    out += "</H3>\n";
    renderFolder(out, items, 1);
}

// Bookmarks bar, other, mobile (the order of ChromeFolderType), then the rest.
int rootRank(const ChromeBookmarks::Root& root) {
    auto type = root.folderType ? ChromeFolderTypes::fromRawValue(*root.folderType) : std::nullopt;
    return type ? static_cast<int>(*type) : 3;
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    appendEscaped(out, text, false);
    return out;
}

std::string document(const std::vector<Section>& sections) {
    std::string out(header);
    for (const Section& section : sections) appendSection(out, section.title, section.items, section.toolbar);
    return out += footer;
}

std::string document(const ChromeBookmarks& chrome) {
    std::vector<const ChromeBookmarks::Root*> roots;
    for (const auto& root : chrome.roots) {
        if (!root.folder.children.empty()) roots.push_back(&root);
    }
    std::stable_sort(roots.begin(), roots.end(), [](auto* a, auto* b) { return rootRank(*a) < rootRank(*b); });
    std::string out(header);
    for (const auto* root : roots) {
        appendSection(out, root->folder.title, root->folder.children,
                      root->folderType == ChromeFolderTypes::rawValue(ChromeFolderType::bookmarksBar));
    }
    return out += footer;
}

std::string document(const SafariBookmarks& safari, std::string_view favoritesTitle, std::string_view menuTitle) {
    std::vector<BookmarkNode> second;
    if (safari.bookmarksMenu) second = safari.bookmarksMenu->children;
    second.insert(second.end(), safari.rootItems.begin(), safari.rootItems.end());
    std::string out(header);
    appendSection(out, favoritesTitle, safari.favoritesBar.children, true);
    if (!second.empty()) appendSection(out, menuTitle, second, false);
    return out += footer;
}

}  // namespace quendral::BookmarksHTML
