#pragma once

// Builders and checks shared by the tests of planning and of running.

#include <algorithm>
#include <cstddef>
#include <optional>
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
    return SyncRunner::makeLinkRecords(plan, TextMap<std::string>(applied.created.begin(), applied.created.end()),
                                       SyncRunner::WrittenNodes(applied.written.begin(), applied.written.end()), sent,
                                       TreeIndex(before), TreeIndex(after), SyncRunner::indexDesired(safari));
}

}  // namespace quendral::testing
