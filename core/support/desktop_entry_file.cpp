/*
 * Reads and edits the main group of desktop entries using only the standard library. One line
 * scanner, forEachMainGroupKey, serves both parse, which fills a key map with unescaped values,
 * and withValue, which finds one raw value to splice, so the two agree on which key holds. command
 * splits the Exec value into words by its quoting rules and expands each word's field codes.
 * execValue writes arguments in the quoted, escaped form that splitWords reads. applicationFolders
 * and find resolve a desktop-file id in the XDG folders.
 */
#include "core/support/desktop_entry_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Strips spaces and tabs at the front, and also '\r' at the back, so lines ending in CRLF lose
// their carriage return.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Undoes \s, \n, \t, \r and \\. An unknown escape keeps its backslash, and a backslash as the last
// character stays. For example, "a\sb\q" becomes "a b\q".
std::string unescapedValue(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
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
            default: result += '\\'; result += next; break;
        }
    }
    return result;
}

// Reverses only the escapes that unescapedValue undoes, apart from \s: spaces are written as they
// are.
std::string escapedValue(std::string_view value) {
    std::string result;
    for (char c : value) {
        switch (c) {
            case '\\': result += "\\\\"; break;
            case '\n': result += "\\n"; break;
            case '\t': result += "\\t"; break;
            case '\r': result += "\\r"; break;
            default: result += c; break;
        }
    }
    return result;
}

// One word of an Exec line as written, before its field codes are expanded.
struct Word {
    std::string text;
    bool quoted = false;
};

std::optional<std::vector<Word>> splitWords(std::string_view exec) {
    std::vector<Word> words;
    Word current;
    bool inWord = false;
    bool inQuotes = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                current.text += exec[++i];
            } else {
                current.text += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::exchange(current, Word{}));
            inWord = false;
        } else if (c == '"') {
            // An opening quote starts or continues a word, so "" alone gives an empty quoted word
            // and ab"cd" gives the single word abcd.
            inQuotes = current.quoted = inWord = true;
        } else {
            // A backslash as the last character is kept as it is.
            if (c == '\\' && i + 1 < exec.size()) c = exec[++i];
            current.text += c;
            inWord = true;
        }
    }
    if (inQuotes) return std::nullopt;
    if (inWord) words.push_back(std::move(current));
    return words;
}

// Recognised letters that command has no value for (d, D, n, N, v, m) expand to nothing. Letters
// not listed here are dropped as well.
bool isFieldCode(char letter) {
    return std::string_view("fFuUdDnNickvm").find(letter) != std::string_view::npos;
}

// Calls visit(key, value) for each key of the main group (the first
// "[Desktop Entry]"), in the file's order, both trimmed; the value is as
// written (escapes not undone) and a view into `text`. False when there is no
// main group.
template <typename Visit>
bool forEachMainGroupKey(std::string_view text, Visit visit) {
    bool sawMainGroup = false;
    bool inMainGroup = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // When no newline is left, substr takes the rest of the text as the last line.
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        // Any other group header ends the main group, and so does a second "[Desktop Entry]".
        if (line.front() == '[') {
            // Only the first group of that name counts.
            inMainGroup = line == "[Desktop Entry]" && !sawMainGroup;
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        std::size_t equals = line.find('=');
        // Lines without '=' are ignored, as is every line outside the main group.
        if (!inMainGroup || equals == std::string_view::npos) continue;
        // The value stays a view into the caller's text; withValue relies on this to find its
        // offset.
        visit(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return sawMainGroup;
}

}  // namespace

std::optional<DesktopEntryFile> DesktopEntryFile::read(const fs::path& file) {
    // Regular files only: opening a FIFO would wait for a writer.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::uintmax_t size = fs::file_size(file, error);
    // A failed size query, or a file over largestFile, gives nothing. The check also bounds the
    // reserve below.
    if (error || size > largestFile) return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    std::copy_n(std::istreambuf_iterator<char>(stream), size, std::back_inserter(text));
    return parse(text, file);
}

std::vector<fs::path> DesktopEntryFile::applicationFolders(const UserPaths& paths) {
    std::vector<fs::path> folders{paths.data};
    folders.insert(folders.end(), paths.systemData.begin(), paths.systemData.end());
    // The user's data folder comes first, so find prefers a user entry over a system entry with
    // the same id.
    for (fs::path& folder : folders) folder /= "applications";
    return folders;
}

std::optional<DesktopEntryFile> DesktopEntryFile::parse(std::string_view text, fs::path file) {
    DesktopEntryFile entry;
    entry.file_ = std::move(file);
    const bool sawMainGroup = forEachMainGroupKey(text, [&](std::string_view key, std::string_view value) {
        // The first of two equal keys holds.
        entry.values_.try_emplace(std::string(key), unescapedValue(value));
    });
    // A main group with no keys still parses; only a missing header fails.
    if (!sawMainGroup) return std::nullopt;
    return entry;
}

std::optional<std::string> DesktopEntryFile::withValue(std::string_view text, std::string_view key,
                                                       std::string_view value) {
    std::optional<std::string_view> found;
    forEachMainGroupKey(text, [&](std::string_view name, std::string_view written) {
        // Keeping only the first match follows parse, where the first of two equal keys holds.
        if (!found && name == key) found = written;
    });
    if (!found) return std::nullopt;
    std::string result(text);
    // found points into text, so its offset from text.data() is the same position in the copy.
    // Only the value's bytes change. For example, "Exec = a\n" with value b becomes "Exec = b\n".
    result.replace(static_cast<std::size_t>(found->data() - text.data()), found->size(), value);
    return result;
}

std::optional<fs::path> DesktopEntryFile::find(std::string_view desktopFileID,
                                               const std::vector<fs::path>& applicationFolders) {
    std::string name(desktopFileID);
    // An empty id becomes ".desktop", which the leading-dot check below then rejects, as it does
    // ".." and hidden names.
    if (!name.ends_with(".desktop")) name += ".desktop";
    // An id names a file in the folder, never a path out of it.
    if (name.find('/') != std::string::npos || name.front() == '.') return std::nullopt;
    for (const fs::path& folder : applicationFolders) {
        std::error_code error;
        fs::path file = folder / name;
        // An error while checking a folder counts as not found there, and the search goes on.
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

std::string DesktopEntryFile::execValue(const std::vector<std::string>& arguments) {
    std::string exec;
    for (const std::string& argument : arguments) {
        if (!exec.empty()) exec += ' ';
        exec += '"';
        for (char c : argument) {
            // The first backslash added here is read back by splitWords. Then escapedValue doubles
            // every backslash. For example, the argument 50% $x becomes "50%% \$x" and is written
            // as "50%% \\$x".
            if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
            exec += c;
            if (c == '%') exec += '%';
        }
        exec += '"';
    }
    return escapedValue(exec);
}

std::optional<std::string> DesktopEntryFile::value(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::optional<bool> DesktopEntryFile::boolean(std::string_view key) const {
    std::optional<std::string> text = value(key);
    // An absent key compares unequal to both strings. Spellings such as "True" or "1" also give
    // nothing.
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::optional<std::vector<std::string>> DesktopEntryFile::command(std::optional<std::string_view> url) const {
    std::optional<std::string> exec = value("Exec");
    if (!exec) return std::nullopt;
    std::optional<std::vector<Word>> words = splitWords(*exec);
    if (!words) return std::nullopt;
    std::vector<std::string> arguments;
    for (const Word& word : *words) {
        std::string argument;
        bool onlyCodes = true;  // nothing but field codes that stood for nothing
        for (std::size_t i = 0; i < word.text.size(); ++i) {
            char c = word.text[i];
            // A '%' as the last character of a word is kept literally.
            if (c != '%' || i + 1 == word.text.size()) {
                argument += c;
                onlyCodes = false;
                continue;
            }
            char code = word.text[++i];
            if (code == '%') {
                argument += '%';
                onlyCodes = false;
            } else if (word.quoted || !isFieldCode(code)) {
                continue;
            } else if ((code == 'u' || code == 'U' || code == 'f' || code == 'F') && url) {
                argument += *url;
                onlyCodes = false;
            } else if (code == 'c') {
                argument += value("Name").value_or("");
                onlyCodes = false;
            } else if (code == 'k') {
                argument += file_.string();
                onlyCodes = false;
            } else if (code == 'i' && word.text == "%i") {
                if (std::optional<std::string> icon = value("Icon"); icon && !icon->empty()) {
                    arguments.push_back("--icon");
                    arguments.push_back(*icon);
                }
            }
        }
        // For example, Exec=app %U gives just "app" without a url, and "app" and the url with one.
        // A quoted "" stays as an empty argument.
        if (!onlyCodes || word.quoted) arguments.push_back(std::move(argument));
    }
    // A command whose program name is missing or empty gives nothing.
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

}  // namespace quendral
