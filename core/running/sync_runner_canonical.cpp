// The canonical form of the reference's addresses, asked of the target
// browser in bounded requests, and the test of which bookmarks take part.

#include <algorithm>
#include <utility>

#include "core/bridge/app_to_extension.h"
#include "core/model/bookmark_walk.h"
#include "core/running/sync_runner.h"

namespace quendral {
namespace {

// The bytes of the address in the request, as the request encoder writes it
// (quotes and escapes included, "/" as "\/").
std::size_t encodedSize(const std::string& url) {
    return AppToExtension::encode(json::Ordered(url)).size();
}

}  // namespace

SyncRunner::CanonicalMap SyncRunner::canonicalURLs(const SafariBookmarks& safari, ChromeProfileClient& client) {
    std::vector<std::string> urls = safari.bookmarkURLs();
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());

    CanonicalMap result;
    std::vector<std::string> batch;
    std::size_t runningSize = 0;
    auto send = [&] {
        if (batch.empty()) return;
        for (auto& [url, form] : client.canonicalize(batch)) {
            if (form) result.insert_or_assign(url, std::move(*form));
        }
        batch.clear();
        runningSize = 0;
    };
    for (std::string& url : urls) {
        std::size_t size = 0;
        try {
            size = encodedSize(url);
        } catch (const std::exception&) {
            continue;  // unmeasurable: never sent, so never synced
        }
        // A larger address would crowd out everything else; its bookmark
        // stays out of the sync.
        if (size > canonicalURLMaxSize) continue;
        if (runningSize + size > canonicalBatchMaxSize) send();
        batch.push_back(std::move(url));
        runningSize += size + 1;  // the separator between array elements
    }
    send();
    return result;
}

bool SyncRunner::isSyncable(const std::string& url, const CanonicalMap& canonical,
                            const std::unordered_set<std::string>& rejected) {
    return canonical.count(url) > 0 && rejected.count(url) == 0;
}

SafariBookmarks::Kept SyncRunner::syncableBookmarks(const SafariBookmarks& safari, const CanonicalMap& canonical,
                                                    const std::vector<std::string>& rejectedURLs) {
    std::unordered_set<std::string> rejected(rejectedURLs.begin(), rejectedURLs.end());
    return safari.keepingBookmarks(
        [&](const std::string& url) { return isSyncable(url, canonical, rejected); });
}

bool SyncRunner::everyBookmarkSyncable(const SafariBookmarks& safari, const CanonicalMap& canonical,
                                       const std::vector<std::string>& rejectedURLs) {
    std::unordered_set<std::string> rejected(rejectedURLs.begin(), rejectedURLs.end());
    std::vector<const BookmarkNode*> tops{&safari.favoritesBar};
    if (safari.bookmarksMenu) tops.push_back(&*safari.bookmarksMenu);
    for (const BookmarkNode& item : safari.rootItems) tops.push_back(&item);
    bool every = true;
    BookmarkWalk::trees(tops, [&](const BookmarkNode& node, int) {
        if (node.url && every) every = isSyncable(*node.url, canonical, rejected);
        return every && !node.url;  // no further down once one is out
    });
    return every;
}

}  // namespace quendral
