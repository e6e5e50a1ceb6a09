/*
 * Finds the name the user gave this computer. prettyHostname scans machine-info text line by line,
 * keeps the last PRETTY_HOSTNAME assignment and unquotes it as a shell would. from reads a given
 * file through files::readFile and falls back to a given host name when the file can't be read or
 * gives no name. current ties this to /etc/machine-info and gethostname.
 */
#include "platform/computer_name.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "core/support/atomic_file.h"

namespace quendral::ComputerName {
namespace {

// machine-info is a few lines; anything larger is not one.
constexpr std::size_t maxMachineInfoBytes = 64 * 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmedFront(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view trimmedBack(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A value as a shell would read it: quoted parts keep their blanks, and a
// blank outside quotes ends the value only when nothing follows but blanks.
std::string unquotedValue(std::string_view value) {
    std::string result;
    std::size_t keptUpTo = 0;  // result's length up to the last quoted or escaped character
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\'') {
            std::size_t end = value.find('\'', i + 1);
            if (end == std::string_view::npos) end = value.size();
            result.append(value.substr(i + 1, end - i - 1));
            keptUpTo = result.size();
            // An unclosed single quote runs to the end of the value; setting i to the closing
            // quote lets the loop's ++i step past it.
            i = end;
        } else if (c == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size() &&
                    std::string_view("\"\\`$").find(value[i + 1]) != std::string_view::npos) {
                    // Inside double quotes a backslash is dropped only before ", \, ` or $; before
                    // anything else both characters are kept, so "a\nb" gives a\nb.
                    ++i;
                }
                result += value[i];
            }
            keptUpTo = result.size();
        } else if (c == '\\' && i + 1 < value.size()) {
            result += value[++i];
            keptUpTo = result.size();
        } else {
            result += c;
            if (!isBlank(c)) keptUpTo = result.size();
        }
    }
    // Drops trailing unquoted blanks: for 'a b' followed by two blanks the result is "a b" plus
    // two blanks with keptUpTo 3, cut back to "a b".
    result.resize(keptUpTo);
    return result;
}

std::string hostName() {
    std::vector<char> name(HOST_NAME_MAX + 1, '\0');
    // Passing one byte less than the zeroed buffer keeps a terminating NUL even when a long name
    // is cut short; a failing call gives the empty string.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

std::optional<std::string> prettyHostname(std::string_view machineInfo) {
    std::optional<std::string> found;
    while (!machineInfo.empty()) {
        std::size_t end = machineInfo.find('\n');
        std::string_view line = trimmedFront(machineInfo.substr(0, end));
        machineInfo = end == std::string_view::npos ? std::string_view{} : machineInfo.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        std::size_t equals = line.find('=');
        // Blanks before the = are trimmed, so PRETTY_HOSTNAME = x matches; other keys and lines
        // without = are skipped.
        if (equals == std::string_view::npos || trimmedBack(line.substr(0, equals)) != "PRETTY_HOSTNAME") continue;
        found = unquotedValue(trimmedFront(line.substr(equals + 1)));
    }
    // Each match overwrites found, so an empty last assignment hides a non-empty earlier one.
    if (found && found->empty()) return std::nullopt;
    return found;
}

std::string from(const std::filesystem::path& machineInfo, std::string_view hostName) {
    try {
        if (auto pretty = prettyHostname(files::readFile(machineInfo, maxMachineInfoBytes))) return *pretty;
    } catch (const files::FileError&) {
        // No machine-info (or an unreadable one): the host name serves.
    }
    return std::string(hostName);
}

std::string current() {
    return from("/etc/machine-info", hostName());
}

}  // namespace quendral::ComputerName
