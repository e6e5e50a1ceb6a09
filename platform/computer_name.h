#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::ComputerName {

// The name the user gave this computer: the pretty host name of
// /etc/machine-info, else the host name; empty when neither is set.
std::string current();

// The same, from a given machine-info file and host name (tests).
std::string from(const std::filesystem::path& machineInfo, std::string_view hostName);

// The value of PRETTY_HOSTNAME in the text of a machine-info file (shell-like
// assignments: quotes, backslash escapes, comments); nothing when it is
// absent or empty. The last assignment wins.
std::optional<std::string> prettyHostname(std::string_view machineInfo);

}  // namespace quendral::ComputerName
