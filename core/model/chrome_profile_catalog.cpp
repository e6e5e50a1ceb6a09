/*
 * Matches a Chrome-family bookmark tree to the browser profile it came from. load reads each data
 * folder's "Local State" for the profile list, then each profile's bookmark files, and reduces
 * every dated node to a signature of canonical id plus milliseconds since 1970. match builds the
 * same signatures from a tree and picks the profile sharing most of them, but only if that profile
 * is alone at the top. File dates are microseconds since 1601 stored as strings, while tree dates
 * are doubles taken as milliseconds, so two converters bring both to one scale. Read and parse
 * errors are swallowed.
 */
#include "core/model/chrome_profile_catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/model/bookmark_walk.h"
#include "core/support/atomic_file.h"
#include "core/support/file_names.h"
#include "core/support/json_reader.h"
#include "core/support/text_key.h"

namespace quendral {

namespace {

using json::Value;

// Microseconds between 1601-01-01 and 1970-01-01, UTC.
constexpr std::int64_t windowsEpochOffset = 11644473600000000;

std::string signature(std::string_view id, std::int64_t milliseconds) {
    // Keyed by the canonical id, so canonically equal ids meet in the sets.
    return text::canonical(id) + "@" + std::to_string(milliseconds);
}

// Turns a read failure into nothing, so one unreadable file skips only itself instead of ending
// the load.
std::optional<std::string> readQuietly(const std::filesystem::path& file) {
    try {
        return files::readFile(file);
    } catch (const files::FileError&) {
        return std::nullopt;
    }
}

std::optional<Value> parseQuietly(std::string_view content) {
    try {
        return json::parse(content);
    } catch (const json::JsonReadError&) {
        return std::nullopt;
    }
}

const Value* member(const Value& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* stringMember(const Value& object, std::string_view key) {
    const Value* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

bool holdsOnlyObjects(const Value& container) {
    return std::all_of(container.begin(), container.end(), [](const Value& item) { return item.is_object(); });
}

// A node's children when they are a list of objects only; anything else
// drops the whole list.
const Value* childObjects(const Value& node) {
    const Value* children = member(node, "children");
    return children && children->is_array() && holdsOnlyObjects(*children) ? children : nullptr;
}

// Walks depth-first with an explicit stack. The top folder itself adds nothing, only its
// descendants do. A node without a string id or date, or with an unreadable date, adds no
// signature, but its children are still visited; a children list holding any non-object is not
// entered at all.
void addFileSignatures(const Value& topFolder, std::unordered_set<std::string>& into) {
    const Value* top = childObjects(topFolder);
    if (!top) return;
    std::vector<const Value*> pending;
    for (const Value& child : *top) pending.push_back(&child);
    while (!pending.empty()) {
        const Value& node = *pending.back();
        pending.pop_back();
        const std::string* id = stringMember(node, "id");
        const std::string* date = stringMember(node, "date_added");
        if (id && date) {
            if (auto milliseconds = ChromeProfileCatalog::millisecondsFromFileDate(*date)) {
                into.insert(signature(*id, *milliseconds));
            }
        }
        if (const Value* children = childObjects(node)) {
            for (const Value& child : *children) pending.push_back(&child);
        }
    }
}

// When is_using_default_name is true, the account's given name, then its full name, replaces the
// profile name if non-empty. Otherwise "name" is used, or an empty string when that key is missing
// or not a string.
std::string displayName(const Value& info) {
    const std::string* base = stringMember(info, "name");
    const Value* usingDefault = member(info, "is_using_default_name");
    if (usingDefault && usingDefault->is_boolean() && usingDefault->get<bool>()) {
        for (const char* key : {"gaia_given_name", "gaia_name"}) {
            const std::string* gaia = stringMember(info, key);
            if (gaia && !gaia->empty()) return *gaia;
        }
    }
    return base ? *base : std::string();
}

// info_cache, when it is an object of objects only.
const Value* profileInfoCache(const Value& localState) {
    if (!localState.is_object()) return nullptr;
    const Value* profile = member(localState, "profile");
    if (!profile || !profile->is_object()) return nullptr;
    const Value* cache = member(*profile, "info_cache");
    if (!cache || !cache->is_object() || !holdsOnlyObjects(*cache)) return nullptr;
    return cache;
}

// A missing or unreadable Local State, bad JSON, or an info_cache of the wrong shape adds no
// profiles from this folder and raises no error.
void appendProfiles(const std::filesystem::path& dataDirectory, std::vector<ChromeProfileCatalog::Entry>& into) {
    auto content = readQuietly(dataDirectory / "Local State");
    if (!content) return;
    auto localState = parseQuietly(*content);
    if (!localState) return;
    const Value* cache = profileInfoCache(*localState);
    if (!cache) return;

    std::vector<std::pair<std::string_view, const Value*>> profiles;
    // The keys are views into localState, which outlives the loop below.
    for (auto item = cache->begin(); item != cache->end(); ++item) profiles.emplace_back(item.key(), &item.value());
    // Byte order of UTF-8 is code-point order: "Profile 10" before "Profile 2".
    std::sort(profiles.begin(), profiles.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [folder, info] : profiles) {
        ChromeProfileCatalog::Entry entry{std::string(folder), displayName(*info), {}};
        // The folder name comes from a file: reading must never leave the data folder.
        if (files::isPlainName(folder)) {
            for (const char* file : {"Bookmarks", "AccountBookmarks"}) {
                if (auto bookmarks = readQuietly(dataDirectory / folder / file)) {
                    // Signatures from both files are pooled into one set; merge leaves behind only
                    // those already present.
                    entry.nodes.merge(ChromeProfileCatalog::signatures(*bookmarks));
                }
            }
        }
        // Each profile gets an entry even when its folder name is rejected or it has no bookmark
        // files; its signature set is then empty.
        into.push_back(std::move(entry));
    }
}

// Counts how many of the tree's signatures this profile also holds; each counts once, since sets
// hold no duplicates.
std::size_t sharedCount(const std::unordered_set<std::string>& nodes, const std::unordered_set<std::string>& tree) {
    return static_cast<std::size_t>(
        std::count_if(tree.begin(), tree.end(), [&](const std::string& node) { return nodes.contains(node); }));
}

}  // namespace

ChromeProfileCatalog ChromeProfileCatalog::load(const std::vector<std::filesystem::path>& dataDirectories) {
    ChromeProfileCatalog catalog;
    for (const auto& folder : dataDirectories) appendProfiles(folder, catalog.entries);
    return catalog;
}

std::optional<ChromeProfileCatalog::Entry> ChromeProfileCatalog::match(const ChromeBookmarks& tree) const {
    const auto wanted = signatures(tree);
    // A tree with no dated nodes, or a catalogue with no profiles, cannot be matched.
    if (wanted.empty() || entries.empty()) return std::nullopt;

    std::vector<std::pair<std::size_t, const Entry*>> counted;
    for (const Entry& entry : entries) counted.emplace_back(sharedCount(entry.nodes, wanted), &entry);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    if (counted.front().first == 0) return std::nullopt;
    // A tie at the top is refused rather than guessed. Example: counts 3, 5, 5 sort to 5, 5, 3 and
    // give nothing; counts 3, 5, 1 give the second profile.
    if (counted.size() > 1 && counted[0].first == counted[1].first) return std::nullopt;
    return *counted.front().second;
}

std::vector<std::filesystem::path> ChromeProfileCatalog::chromeDirectories(const Browser::DataRoot& root) {
    std::vector<std::filesystem::path> folders;
    for (const Browser& browser : Browser::all()) {
        // Only the Chrome family itself is included. dataDirectory may name a folder that does not
        // exist, and yields nothing for a browser with no folder on this system, such as one
        // without a Linux build.
        if (!browser.isChrome()) continue;
        if (auto folder = browser.dataDirectory(root)) folders.push_back(*folder);
    }
    return folders;
}

std::unordered_set<std::string> ChromeProfileCatalog::signatures(const ChromeBookmarks& tree) {
    std::unordered_set<std::string> found;
    for (const auto& root : tree.roots) {
        // The root folders themselves are not passed to the walk, which matches addFileSignatures
        // skipping the top folders.
        BookmarkWalk::list(root.folder.children, [&](const BookmarkNode& node) {
            if (!node.dateAdded) return;
            if (auto milliseconds = millisecondsFromTreeDate(*node.dateAdded)) {
                found.insert(signature(node.id, *milliseconds));
            }
        });
    }
    return found;
}

std::unordered_set<std::string> ChromeProfileCatalog::signatures(std::string_view bookmarksFile) {
    std::unordered_set<std::string> found;
    auto document = parseQuietly(bookmarksFile);
    if (!document || !document->is_object()) return found;
    const Value* roots = member(*document, "roots");
    if (!roots || !roots->is_object()) return found;
    // Every key under "roots" is treated as a top folder, whatever its name; non-object values are
    // skipped.
    for (const Value& topFolder : *roots) {
        if (topFolder.is_object()) addFileSignatures(topFolder, found);
    }
    return found;
}

std::optional<std::int64_t> ChromeProfileCatalog::millisecondsFromFileDate(std::string_view dateAdded) {
    // Decimal integers only: an optional sign, then digits and nothing else.
    bool negative = false;
    // A leading '+' is dropped and a '-' remembered, since only digits may follow and from_chars
    // does not accept '+'.
    if (!dateAdded.empty() && (dateAdded.front() == '+' || dateAdded.front() == '-')) {
        negative = dateAdded.front() == '-';
        dateAdded.remove_prefix(1);
    }
    if (dateAdded.empty() || !std::all_of(dateAdded.begin(), dateAdded.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return std::nullopt;
    }
    const std::string digits = (negative ? "-" : "") + std::string(dateAdded);
    std::int64_t microseconds = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), microseconds);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;

    std::int64_t sinceUnixEpoch = 0;
    // The shift from 1601 to 1970 can overflow near the low end of int64; such dates give nothing.
    // Example: "13300000000000000" is 1655526400000000 µs after 1970, which becomes 1655526400000
    // ms.
    if (__builtin_sub_overflow(microseconds, windowsEpochOffset, &sinceUnixEpoch)) return std::nullopt;
    // Division truncates toward zero: −1500 µs gives −1, and the negative remainder −500 then
    // steps it to −2, the floor.
    std::int64_t milliseconds = sinceUnixEpoch / 1000;
    if (sinceUnixEpoch % 1000 < 0) --milliseconds;  // round down, also before 1970
    return milliseconds;
}

std::optional<std::int64_t> ChromeProfileCatalog::millisecondsFromTreeDate(double dateAdded) {
    // NaN and infinities give nothing. The value is already in milliseconds and is only truncated
    // toward zero, so 1.9 becomes 1 and −1.9 becomes −1.
    if (!std::isfinite(dateAdded)) return std::nullopt;
    const double whole = std::trunc(dateAdded);
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The lower bound −2^63 itself is allowed because it is the smallest int64.
    if (whole < -limit || whole >= limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

}  // namespace quendral
