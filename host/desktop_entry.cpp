/*
 * Finds an application's desktop entry and turns its Exec line into an argument list. find probes
 * the application folders in order. command scans the file's [Desktop Entry] group and hands the
 * first Exec value, trimmed and with string escapes undone, to parseExec. parseExec splits by the
 * quoting rules and passes each argument through withoutFieldCodes.
 */
#include "host/desktop_entry.h"

#include <fstream>

namespace quendral::DesktopEntry {
namespace {

namespace fs = std::filesystem;

// The user's data folder comes first, so its entries shadow the system folders' entries of the
// same name.
std::vector<fs::path> applicationFolders(const UserPaths& paths) {
    std::vector<fs::path> folders{paths.data};
    folders.insert(folders.end(), paths.systemData.begin(), paths.systemData.end());
    for (fs::path& folder : folders) folder /= "applications";
    return folders;
}

// The end also drops carriage returns, so files with CRLF line ends still compare equal to
// "[Desktop Entry]" and "Exec".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The escapes of every string value of a desktop entry.
std::string unescapedValue(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone trailing backslash is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (char next = value[++i]) {
            case 's': result += ' '; break;
            case 'n': result += '\n'; break;
            case 't': result += '\t'; break;
            case 'r': result += '\r'; break;
            case '\\': result += '\\'; break;
            // Unknown escapes keep their backslash, so a \" still reaches parseExec's quoting
            // pass.
            default: result += '\\'; result += next; break;
        }
    }
    return result;
}

bool isFieldCode(char letter) {
    return std::string_view("fFuUdDnNickvm").find(letter) != std::string_view::npos;
}

// One argument with its field codes dropped and "%%" made "%"; nothing when
// the argument was a field code alone.
std::optional<std::string> withoutFieldCodes(const std::string& argument, bool quoted) {
    std::string result;
    bool droppedCode = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%' && i + 1 < argument.size()) {
            char letter = argument[++i];
            if (letter == '%') {
                result += '%';
            } else if (isFieldCode(letter)) {
                droppedCode = true;
            }
            continue;
        }
        result += argument[i];
    }
    // For example, an unquoted "%f" drops the whole argument, a quoted "%f" leaves an empty
    // argument, and "--file=%f" becomes "--file=".
    if (result.empty() && droppedCode && !quoted) return std::nullopt;
    return result;
}

}  // namespace

std::optional<fs::path> find(std::string_view desktopFileID, const UserPaths& paths) {
    std::string name = std::string(desktopFileID) + ".desktop";
    for (const fs::path& folder : applicationFolders(paths)) {
        std::error_code error;
        fs::path file = folder / name;
        // The error_code overload makes an unreadable folder count as no file rather than throw.
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> command(const fs::path& file) {
    std::ifstream stream(file);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(stream, line)) {
        std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '[') {
            // Any other group header leaves the main group. Keys before the first header are never
            // read.
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || trimmed(text.substr(0, equals)) != "Exec") continue;
        // Only the first Exec key of the group counts; later ones are never reached.
        return parseExec(unescapedValue(trimmed(text.substr(equals + 1))));
    }
    // Also reached when the file cannot be opened, since the first getline fails.
    return std::nullopt;
}

std::optional<std::vector<std::string>> parseExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    bool inQuotes = false;
    // An argument is pushed only once something started it. Runs of blanks therefore make no empty
    // arguments, while "" makes one, because it sets inArgument.
    auto finishArgument = [&] {
        if (inArgument) {
            if (auto argument = withoutFieldCodes(current, quoted)) arguments.push_back(std::move(*argument));
        }
        current.clear();
        inArgument = quoted = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            finishArgument();
        } else if (c == '"') {
            inQuotes = quoted = inArgument = true;
        } else {
            if (c == '\\' && i + 1 < exec.size()) c = exec[++i];
            current += c;
            inArgument = true;
        }
    }
    if (inQuotes) return std::nullopt;
    finishArgument();
    // A command whose program is empty, as in Exec="", is refused.
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

}  // namespace quendral::DesktopEntry
