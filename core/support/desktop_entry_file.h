#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/user_paths.h"

namespace quendral {

// The main group ("[Desktop Entry]") of a freedesktop desktop entry: how the
// desktop names, shows and starts an application. Standard library only:
// both programs use it.
class DesktopEntryFile {
public:
    // Desktop entries are a few kilobytes; a larger file is not one.
    static constexpr std::size_t largestFile = 1024 * 1024;

    // The entry in a file; nothing when the file cannot be read, is larger
    // than a desktop entry can be, or has no main group.
    static std::optional<DesktopEntryFile> read(const std::filesystem::path& file);
    static std::optional<DesktopEntryFile> parse(std::string_view text, std::filesystem::path file = {});

    // The XDG application folders, in the order they are searched: the data
    // folder's, then each system data folder's.
    static std::vector<std::filesystem::path> applicationFolders(const UserPaths& paths);

    // The file of a desktop-file id ("google-chrome", with or without
    // ".desktop") in the first of the application folders that has it.
    static std::optional<std::filesystem::path> find(std::string_view desktopFileID,
                                                     const std::vector<std::filesystem::path>& applicationFolders);

    // The text of an entry with the value of the main group's `key` (the one
    // that holds) replaced by `value`, given as written in the file (one line,
    // as execValue gives it), and every other byte as it was; nothing when the
    // main group has no such key.
    static std::optional<std::string> withValue(std::string_view text, std::string_view key, std::string_view value);

    // An "Exec" value that starts exactly these arguments: every argument
    // quoted, '%' doubled, and the string escapes of desktop entries applied.
    static std::string execValue(const std::vector<std::string>& arguments);

    // A key's value with the string escapes undone; keys are exact
    // ("Name[de]" is another key than "Name").
    std::optional<std::string> value(std::string_view key) const;
    // A boolean key: "true" or "false"; anything else counts as absent.
    std::optional<bool> boolean(std::string_view key) const;
    const std::filesystem::path& file() const { return file_; }

    // The "Exec" command as an argument vector (never for a shell), opening
    // `url` where it has %u, %U, %f or %F. The other field codes become what
    // they stand for (%i the icon option, %c the name, %k the file) or
    // nothing; inside a quoted argument, where they are not allowed, they are
    // dropped. Nothing when there is no command or a quote is not closed.
    std::optional<std::vector<std::string>> command(std::optional<std::string_view> url = std::nullopt) const;

private:
    std::filesystem::path file_;
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace quendral
