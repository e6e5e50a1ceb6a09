#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/support/dates.h"
#include "core/support/user_paths.h"

class QVariant;

namespace quendral {

// The user's preferences, kept in one JSON file. JSON keeps the types of the
// values (a string stays a string, an integer an integer), which the readers
// check: a typed getter gives nothing when the key is absent or holds another
// type, and leaves the stored value alone. Keys are flat names
// ("profileBrowsers").
//
// The settings are held in memory and each change writes them out whole. A
// file edited by hand meanwhile is read again first, so its changes stay,
// under the changes of this run not yet written (over fill-ins: fillIn). A
// file that is missing or empty then gets all that is held; one that could
// not be read now is left as it is, and the next change tries again. One whose bytes no longer parse is
// kept aside (still in place until the new file is renamed over it), and the
// settings in memory are written in its place: bytes that could not be read
// are never written over, and nothing the application knew is lost. When they
// cannot be kept aside now, or the write fails, the next change tries again.
//
// A file that is a symbolic link stays one: its target is written. The file
// keeps its mode; a new one is private.
class UserDefaults {
public:
    // The settings in `file`, created on the first write; what a write killed
    // midway left beside it is removed (files::removeLeftoverTemporaries). A
    // file that exists but does not parse is first set aside (files::setAside,
    // stamped with `opened`) and the settings start empty; when it cannot be
    // moved it is left as it is, and each change tries to keep it aside
    // again. A file that could not be read at all is never written over
    // during this run: changes are kept in memory only (unreadable() tells so,
    // with no place aside). An empty file starts empty too, and stays until a
    // change is written.
    explicit UserDefaults(const std::filesystem::path& file, Date opened = std::chrono::system_clock::now());
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Quendral/app.quendral.mac.json in the config folder ($XDG_CONFIG_HOME,
    // by default ~/.config).
    static std::filesystem::path standardFile(const UserPaths& paths);

    // An unreadable file: which (its links followed), where it was set aside
    // and whether the move succeeded (if not, the changes wait; the place is
    // empty for a file that could not be read at all), and the system's error
    // when the read or the move failed. A file that could not be read may be
    // no regular file at all (a folder or a FIFO in its place).
    struct Unreadable {
        std::filesystem::path file;
        std::filesystem::path aside;
        bool moved = false;
        std::error_code error;
        bool notRegularFile = false;
    };
    // The one found when opening.
    const std::optional<Unreadable>& unreadable() const { return unreadable_; }
    // Told of a file found unreadable later, at a write (stamped with the
    // time of that write): once the settings in use are written in its place,
    // or at once when it could not be read or kept aside (moved is false).
    // A failure is told once per cause (what failed, the file, the error;
    // the one found when opening counts) until a write succeeds.
    void onUnreadable(std::function<void(const Unreadable&)> observer) { onUnreadable_ = std::move(observer); }

    // A write that failed: the file and the system's error. The changes wait
    // for the next one.
    struct Unwritten {
        std::filesystem::path file;
        std::error_code error;
    };
    // Told of it once per cause, as above.
    void onUnwritten(std::function<void(const Unwritten&)> observer) { onUnwritten_ = std::move(observer); }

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

    // Runs `changes` as the application's own fill-ins for what the settings
    // lack (an identity made, a setting given its default), not as choices
    // of the user's. They are written as any change, except that where the
    // file holds their key by then (a broken file repaired by hand while
    // the changes waited), what it holds stays and is taken instead. A
    // change of a key the settings hold (a value of another type, say), or a
    // later change outside this, is an ordinary one.
    void fillIn(const std::function<void()>& changes);

private:
    struct Values;

    QVariant value(std::string_view key) const;
    void store(std::string_view key, const QVariant& value);
    void forget(std::string_view key);
    // Whether a change of `key` now is a fill-in (see fillIn).
    bool fillsIn(std::string_view key) const;
    // Writes the changes of `key` with what the file holds now.
    void changed(std::string_view key, bool filledIn);
    void save();
    // False when it failed: the changes wait for the next one.
    bool writeFile(const std::filesystem::path& target);
    // Tells of a failure unless its cause was told since the last write.
    void failed(const Unreadable& unreadable);
    void failed(const Unwritten& unwritten);

    std::filesystem::path file_;
    std::optional<Unreadable> unreadable_;
    bool writable_ = true;
    bool fillingIn_ = false;
    std::function<void(const Unreadable&)> onUnreadable_;
    std::function<void(const Unwritten&)> onUnwritten_;
    std::unique_ptr<Values> values_;
};

}  // namespace quendral
