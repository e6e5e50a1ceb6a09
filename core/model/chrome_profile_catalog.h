#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/browser.h"
#include "core/model/chrome_bookmarks.h"

namespace quendral {

// The profiles a browser knows, read from its own files, with a fingerprint of
// each profile's bookmarks, so a tree the extension sent can be tied to the
// profile (and its display name) it came from. Only reads; never fails.
struct ChromeProfileCatalog {
    struct Entry {
        std::string directory;  // the profile's folder name inside its data folder
        std::string name;       // its display name; may be empty
        // "id@milliseconds since 1970" of every dated node below the roots.
        std::unordered_set<std::string> nodes;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> entries;

    // Reads "Local State" and each listed profile's "Bookmarks" and
    // "AccountBookmarks" in every folder, in order. What is missing or
    // malformed contributes nothing. Reads files: keep it off the main thread.
    static ChromeProfileCatalog load(const std::vector<std::filesystem::path>& dataDirectories);

    // The entry sharing strictly the most signatures with the tree; nothing
    // when the tree has none, no entry shares any, or the best two tie.
    std::optional<Entry> match(const ChromeBookmarks& tree) const;

    // The dataDirectory of every Google Chrome channel, in catalogue order.
    static std::vector<std::filesystem::path> chromeDirectories(const Browser::DataRoot& root);

    // The signatures of a tree the extension sent.
    static std::unordered_set<std::string> signatures(const ChromeBookmarks& tree);
    // The signatures of a bookmarks file's content; nothing for bad JSON.
    static std::unordered_set<std::string> signatures(std::string_view bookmarksFile);
    // A file's "date_added" (microseconds since 1601, as text) in whole
    // milliseconds since 1970, rounded down; nothing unless it is a decimal
    // integer whose value fits.
    static std::optional<std::int64_t> millisecondsFromFileDate(std::string_view dateAdded);
    // A tree's dateAdded with the fraction dropped; nothing unless finite and
    // within 64 bits.
    static std::optional<std::int64_t> millisecondsFromTreeDate(double dateAdded);
};

}  // namespace quendral
