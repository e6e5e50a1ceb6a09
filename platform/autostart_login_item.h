#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/login_item.h"

namespace quendral {

// The login item as an XDG autostart entry: the file
// <config folder>/autostart/app.quendral.mac.desktop, which the desktop reads
// at login. An entry the user turned off (Hidden=true, or
// X-GNOME-Autostart-enabled=false) counts as not registered; registering
// writes it anew, turned on.
class AutostartLoginItem final : public LoginItem {
public:
    // `application`: the executable to start; nothing when it is not known.
    AutostartLoginItem(std::filesystem::path configFolder, std::optional<std::filesystem::path> application);

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    const std::filesystem::path& file() const { return file_; }

    // An entry turned on that an earlier version wrote starts the application
    // without Bridge::launchedAtLoginArgument, as if the user had; its command
    // gains the argument. Only the Exec line changes: every other byte stays
    // (keys and comments the user added, line ends), a symbolic link stays
    // one (what it leads to is renewed) and the file keeps its mode. Any other
    // entry is left as it is. Gives why an entry that is there could not be
    // read or renewed (a link to nothing or a loop, no regular file in its
    // place, one too large, a refused write); nothing otherwise.
    std::optional<std::string> renewEarlierEntry();

    // The entry's text for an executable, started with
    // Bridge::launchedAtLoginArgument.
    static std::string entryText(const std::filesystem::path& application);

private:
    std::filesystem::path file_;
    std::optional<std::filesystem::path> application_;
};

}  // namespace quendral
