#pragma once

#include <string>

#include "core/model/safari_bookmarks.h"

namespace quendral::testing {

class ScriptedFetch;

// A browser profile's reference for the cleanup's tests and pictures: one
// address saved in the bar, in a folder of the other bookmarks and on the
// phone (ids "news-bar", "news-reading", "news-phone"), one saved twice
// ("weather-bar" in Bar › Daily › Weather, "weather-reading"), and three more
// ("shop", "archive" with an empty title, "forum" on the phone): five
// distinct web addresses, newsURL first. Its mobile folder is "mobile".
SafariBookmarks profileSample();
inline constexpr const char* sampleMobileFolderID = "mobile";
inline constexpr const char* newsURL = "https://news.example/";
inline constexpr const char* weatherURL = "https://weather.example/today";
inline constexpr const char* shopURL = "https://shop.example/closed";
inline constexpr const char* archiveURL = "http://archive.example/2019/";
inline constexpr const char* forumURL = "https://forum.example/";
// The sample's link checks: news and weather answer, the shop is gone (404),
// the archive gone for good (410), the forum's host is unknown.
void scriptSampleChecks(ScriptedFetch& fetch);

// Safari's bookmarks with the same copies spread over the favourites bar,
// the bookmarks menu and the loose items.
SafariBookmarks safariSample();

}  // namespace quendral::testing
