#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/model/safari_bookmarks.h"
#include "core/support/user_paths.h"

namespace quendral {

// Why Safari's bookmarks could not be read.
class SafariBookmarksError : public std::runtime_error {
public:
    enum class Kind { unrecognizedFormat, permissionDenied, fileNotFound };

    static SafariBookmarksError unrecognizedFormat(std::string text);
    static SafariBookmarksError permissionDenied();
    static SafariBookmarksError fileNotFound();

    Kind kind;
    std::string text;  // what was wrong, for unrecognizedFormat; empty otherwise

    friend bool operator==(const SafariBookmarksError& a, const SafariBookmarksError& b) {
        return a.kind == b.kind && a.text == b.text;
    }

private:
    SafariBookmarksError(Kind kind, std::string text);
};

// Reads Safari's bookmarks file (binary or XML property list); never writes it.
struct SafariBookmarksReader {
    std::filesystem::path url;

    explicit SafariBookmarksReader(std::filesystem::path url) : url(std::move(url)) {}

    // Library/Safari/Bookmarks.plist in the home folder.
    static std::filesystem::path defaultURL(const UserPaths& paths);

    // Reads the whole file afresh; throws SafariBookmarksError.
    SafariBookmarks read() const;
    // The parsing half of read(); throws SafariBookmarksError::unrecognizedFormat.
    static SafariBookmarks parse(std::string_view bytes);
};

}  // namespace quendral
