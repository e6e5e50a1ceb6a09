#pragma once

// Builders and checks shared by the tests of planning and of running.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>

#include "core/model/bookmark_walk.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/chrome_text.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"
#include "core/planning/safari_to_chrome_planner.h"
#include "core/running/sync_runner.h"
#include "core/support/text_key.h"
#include "tests/support/fake_browser.h"

namespace quendral::testing {

inline BookmarkNode B(std::string id, std::string title, std::string url, std::optional<double> date = std::nullopt) {
    BookmarkNode node = BookmarkNode::bookmark(std::move(id), std::move(title), std::move(url));
    node.dateAdded = date;
    return node;
}

inline BookmarkNode F(std::string id, std::string title, std::vector<BookmarkNode> children = {},
                      std::optional<double> date = std::nullopt) {
    BookmarkNode node = BookmarkNode::folder(std::move(id), std::move(title), std::move(children));
    node.dateAdded = date;
    return node;
}

// A reference with these bar items and loose items (no bookmarks menu).
inline SafariBookmarks reference(std::vector<BookmarkNode> bar, std::vector<BookmarkNode> loose = {}) {
    return SafariBookmarks(F("bar", "Favourites", std::move(bar)), std::nullopt, std::move(loose));
}

// A profile with roots "1" (bar), "2" (other) and "3" (mobile).
inline ChromeBookmarks profile(std::vector<BookmarkNode> bar, std::vector<BookmarkNode> other = {},
                               bool syncing = false) {
    ChromeBookmarks chrome = FakeBrowser::emptyProfile();
    chrome.roots[0].folder.children = std::move(bar);
    chrome.roots[1].folder.children = std::move(other);
    chrome.roots[0].syncing = syncing;
    chrome.roots[1].syncing = syncing;
    return chrome;
}

inline std::string decomposed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    nfd->normalizeUTF8(0, text, sink, nullptr, status);
    return out;
}

// Every node of a tree, depth first, by pointer.
inline std::vector<const BookmarkNode*> allNodes(const std::vector<const BookmarkNode*>& tops) {
    std::vector<const BookmarkNode*> result;
    BookmarkWalk::trees(tops, [&](const BookmarkNode& node) { result.push_back(&node); });
    return result;
}

inline std::vector<const BookmarkNode*> referenceNodes(const SafariBookmarks& safari) {
    std::vector<const BookmarkNode*> tops;
    for (const BookmarkNode& child : safari.favoritesBar.children) tops.push_back(&child);
    if (safari.bookmarksMenu) {
        for (const BookmarkNode& child : safari.bookmarksMenu->children) tops.push_back(&child);
    }
    for (const BookmarkNode& item : safari.rootItems) tops.push_back(&item);
    return allNodes(tops);
}

inline TextMap<const BookmarkNode*> nodesByID(const ChromeBookmarks& chrome) {
    std::vector<const BookmarkNode*> tops;
    for (const ChromeBookmarks::Root& root : chrome.roots) tops.push_back(&root.folder);
    TextMap<const BookmarkNode*> result;
    for (const BookmarkNode* node : allNodes(tops)) result.emplace(node->id, node);
    return result;
}

// The links a sync runner keeps after applying `plan` in one request that
// answered `applied`, turning `before` into `after`.
inline TextMap<LinkRecord> storedLinks(const SyncPlan& plan, const ApplyResult& applied, const SafariBookmarks& safari,
                                       const ChromeBookmarks& before, const ChromeBookmarks& after) {
    std::size_t ran = std::min(plan.operations.size(), static_cast<std::size_t>(std::max(applied.completed, 0)));
    SyncRunner::SentFields sent;
    SyncRunner::noteSentFields(sent, std::vector<ChromeOperation>(plan.operations.begin(),
                                                                  plan.operations.begin() + static_cast<std::ptrdiff_t>(ran)));
    return SyncRunner::makeLinkRecords(plan, SyncRunner::CreatedIDs(applied.created.begin(), applied.created.end()),
                                       SyncRunner::WrittenNodes(applied.written.begin(), applied.written.end()), sent,
                                       TreeIndex(before), TreeIndex(after), SyncRunner::indexDesired(safari));
}

// Where two folders differ in what they hold (titles, URLs, order, at every
// depth), ids and dates aside; empty when they hold the same.
inline std::string contentMismatch(const BookmarkNode& want, const BookmarkNode& have, const std::string& where) {
    if (want.children.size() != have.children.size()) {
        return where + ": " + std::to_string(have.children.size()) + " items instead of " +
               std::to_string(want.children.size());
    }
    for (std::size_t i = 0; i < want.children.size(); ++i) {
        const BookmarkNode& a = want.children[i];
        const BookmarkNode& b = have.children[i];
        std::string here = where + "/" + a.title;
        if (a.title != b.title || a.url != b.url) return here + ": found " + b.title;
        std::string inner = contentMismatch(a, b, here);
        if (!inner.empty()) return inner;
    }
    return "";
}

// The same for the bookmarks bars and the Other bookmarks of two profiles.
inline std::string contentMismatch(const ChromeBookmarks& want, const ChromeBookmarks& have) {
    for (ChromeFolderType type : {ChromeFolderType::bookmarksBar, ChromeFolderType::other}) {
        const ChromeBookmarks::Root* a = want.root(type);
        const ChromeBookmarks::Root* b = have.root(type);
        if (!a || !b) return std::string(ChromeFolderTypes::rawValue(type)) + ": a root is missing";
        std::string found = contentMismatch(a->folder, b->folder, ChromeFolderTypes::rawValue(type));
        if (!found.empty()) return found;
    }
    return "";
}

// What a target's Other bookmarks follows: the menu's items, then the loose ones.
inline std::vector<BookmarkNode> otherPair(const SafariBookmarks& safari) {
    std::vector<BookmarkNode> items;
    if (safari.bookmarksMenu) items = safari.bookmarksMenu->children;
    items.insert(items.end(), safari.rootItems.begin(), safari.rootItems.end());
    return items;
}

// The target equals the reference as the planner sees it: titles made one
// line, URLs in the browser's form or as the reference has them, markers and
// kept browser-only items set aside.
class Convergence {
public:
    // Only links of items the reference holds count: a kept folder of a
    // deleted item keeps its link, and stays like a browser-only item.
    Convergence(const SafariBookmarks& safari, const TextMap<LinkRecord>& links,
                const std::set<std::string, CanonicalLess>& untouchable, ChromeOnlyItems chromeOnly)
        : untouchable_(untouchable), chromeOnly_(chromeOnly) {
        for (const BookmarkNode* item : referenceNodes(safari)) {
            if (auto link = links.find(item->id); link != links.end()) linked_.insert(link->second.chromeID);
        }
    }

    std::string mismatch(const std::vector<BookmarkNode>& desired, const BookmarkNode& folder, const std::string& where) const {
        std::vector<const BookmarkNode*> kept;
        for (const BookmarkNode& child : folder.children) {
            if (untouchable_.count(child.id) > 0) continue;
            if (linked_.count(child.id) == 0) {
                if (chromeOnly_ == ChromeOnlyItems::remove) return where + ": browser-only item " + child.id + " stayed";
                continue;
            }
            kept.push_back(&child);
        }
        if (kept.size() != desired.size()) {
            return where + ": " + std::to_string(kept.size()) + " items instead of " + std::to_string(desired.size());
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const BookmarkNode& want = desired[i];
            const BookmarkNode& have = *kept[i];
            std::string here = where + "/" + want.id;
            if (want.isFolder() != have.isFolder()) return here + ": kind differs";
            if (!text::canonicallyEqual(have.title, ChromeText::title(want.title))) return here + ": title " + have.title;
            if (want.url && !text::canonicallyEqual(*have.url, *want.url) &&
                !text::canonicallyEqual(*have.url, testCanonicalURL(*want.url).value_or(""))) {
                return here + ": URL " + *have.url;
            }
            if (want.isFolder()) {
                std::string inner = mismatch(want.children, have, here);
                if (!inner.empty()) return inner;
            }
        }
        return "";
    }

    // Both synced roots of `chrome` against `safari`.
    std::string mismatch(const SafariBookmarks& safari, const ChromeBookmarks& chrome) const {
        const ChromeBookmarks::Root* bar = chrome.root(ChromeFolderType::bookmarksBar);
        const ChromeBookmarks::Root* other = chrome.root(ChromeFolderType::other);
        if (!bar || !other) return "a synced root is missing";
        std::string result = mismatch(safari.favoritesBar.children, bar->folder, "bar");
        return result.empty() ? mismatch(otherPair(safari), other->folder, "other") : result;
    }

private:
    std::set<std::string, CanonicalLess> linked_;
    std::set<std::string, CanonicalLess> untouchable_;
    ChromeOnlyItems chromeOnly_;
};

}  // namespace quendral::testing
