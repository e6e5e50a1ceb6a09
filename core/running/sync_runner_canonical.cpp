// The canonical form of the reference's addresses, asked of the target
// browser in bounded requests, and the test of which bookmarks take part.

#include <algorithm>
#include <utility>

#include "core/bridge/app_to_extension.h"
#include "core/model/bookmark_walk.h"
#include "core/running/sync_runner.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// The bytes of the address in the request, as the request encoder writes it
// (quotes and escapes included, "/" as "\/"). Counted for well-formed text,
// which the encoder copies but for its escapes; other text is encoded.
std::size_t encodedSize(std::string_view url) {
    if (!text::isValidUTF8(url)) return AppToExtension::encode(json::Ordered(std::string(url))).size();
    std::size_t size = 2;
    for (char c : url) {
        switch (c) {
            case '"': case '\\': case '/': case '\b': case '\f': case '\n': case '\r': case '\t': size += 2; break;
            default: size += static_cast<unsigned char>(c) < 0x20 ? 6 : 1;
        }
    }
    return size;
}

}  // namespace

SyncRunner::CanonicalMap SyncRunner::canonicalURLs(const SafariBookmarks& safari, ChromeProfileClient& client) {
    // Views until sent: the tree holds every address already.
    std::vector<std::string_view> urls = safari.bookmarkURLViews();
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());

    CanonicalMap result;
    result.reserve(urls.size());
    std::vector<std::string> batch;
    std::size_t runningSize = 0;
    auto send = [&] {
        if (batch.empty()) return;
        auto forms = client.canonicalize(batch);
        while (!forms.empty()) {
            auto entry = forms.extract(forms.begin());
            if (entry.mapped()) result.insert_or_assign(std::move(entry.key()), std::move(*entry.mapped()));
        }
        batch.clear();
        runningSize = 0;
    };
    for (std::string_view url : urls) {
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
        batch.emplace_back(url);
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
