#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/dates.h"
#include "core/support/user_paths.h"

class QSettings;
class QVariant;

namespace quendral {

// The user's preferences, kept in one JSON file through QSettings. JSON keeps
// the types of the values (a string stays a string, an integer an integer),
// which the readers check: a typed getter gives nothing when the key is
// absent or holds another type, and leaves the stored value alone.
// Keys are flat names ("profileBrowsers"); a "/" would make a group.
class UserDefaults {
public:
    // The settings in `file`, created on the first write. A file that exists
    // but cannot be read is first set aside (files::setAside, stamped with
    // `opened`) and the settings start empty; when it cannot be moved it is
    // left as it is, and changes are kept in memory only.
    explicit UserDefaults(const std::filesystem::path& file, Date opened = std::chrono::system_clock::now());
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Quendral/app.quendral.mac.json in the config folder ($XDG_CONFIG_HOME,
    // by default ~/.config).
    static std::filesystem::path standardFile(const UserPaths& paths);

    // The unreadable file found when opening: where it was set aside, and
    // whether the move succeeded.
    struct Unreadable {
        std::filesystem::path aside;
        bool moved = false;
    };
    const std::optional<Unreadable>& unreadable() const { return unreadable_; }

    bool contains(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;  // JSON integers only
    std::optional<double> number(std::string_view key) const;         // any JSON number
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    std::optional<std::map<std::string, std::string>> stringMap(std::string_view key) const;

    // Each setter writes the whole file at once (atomically) before returning.
    void setString(std::string_view key, const std::string& value);
    void setBoolean(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setNumber(std::string_view key, double value);
    void setStringList(std::string_view key, const std::vector<std::string>& value);
    void setStringMap(std::string_view key, const std::map<std::string, std::string>& value);
    void remove(std::string_view key);

private:
    QVariant value(std::string_view key) const;
    void store(std::string_view key, const QVariant& value);

    std::optional<Unreadable> unreadable_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace quendral
