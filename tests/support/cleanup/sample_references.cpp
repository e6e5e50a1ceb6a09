/*
 * Fixed trees for the cleanup tests. A profile tree and a Safari tree share the same URLs under
 * different titles and nesting, so each URL appears more than once. scriptSampleChecks gives each
 * of those URLs a check outcome.
 */
#include "tests/support/cleanup/sample_references.h"

#include "tests/support/link_check/scripted_fetch.h"

namespace quendral::testing {
namespace {

BookmarkNode link(std::string id, std::string title, std::string url) {
    return BookmarkNode::bookmark(std::move(id), std::move(title), std::move(url));
}

BookmarkNode folder(std::string id, std::string title, std::vector<BookmarkNode> children) {
    return BookmarkNode::folder(std::move(id), std::move(title), std::move(children));
}

}  // namespace

// The news URL appears three times and the weather URL twice. The archive link has an empty title.
// The mobile folder carries sampleMobileFolderID, and the second tree slot, a menu in the Safari
// sample, is left empty.
SafariBookmarks profileSample() {
    return SafariBookmarks(
        folder("1", "Bookmarks bar",
               {link("news-bar", "Morning news", newsURL),
                folder("daily", "Daily", {folder("weather", "Weather", {link("weather-bar", "Forecast", weatherURL)})})}),
        std::nullopt,
        {folder("reading", "Reading",
                {link("news-reading", "News, saved again", newsURL),
                 link("weather-reading", "Forecast for today", weatherURL), link("shop", "Corner shop", shopURL)}),
         link("archive", "", archiveURL),
         folder(sampleMobileFolderID, "Mobile bookmarks",
                {link("news-phone", "News on the phone", newsURL), link("forum", "Cycling forum", forumURL)})});
}

SafariBookmarks safariSample() {
    return SafariBookmarks(
        folder("BookmarksBar", "BookmarksBar",
               {link("S-news-bar", "Morning news", newsURL),
                folder("S-daily", "Daily", {link("S-weather-bar", "Forecast", weatherURL)})}),
        folder("BookmarksMenu", "BookmarksMenu",
               {link("S-news-menu", "News from the menu", newsURL), link("S-shop", "Corner shop", shopURL)}),
        {link("S-news-loose", "News, saved again", newsURL), link("S-weather-loose", "Forecast for today", weatherURL),
         link("S-forum", "Cycling forum", forumURL)});
}

// Covers a live page, a missing one (404), a gone one (410) and an unknown host, so each kind of
// check outcome appears once.
void scriptSampleChecks(ScriptedFetch& fetch) {
    fetch.set(newsURL, {200});
    fetch.set(weatherURL, {200});
    fetch.set(shopURL, {404});
    fetch.set(archiveURL, {410});
    fetch.set(forumURL, {FetchError::Kind::cannotFindHost});
}

}  // namespace quendral::testing
