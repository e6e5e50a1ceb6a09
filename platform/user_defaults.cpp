#include "platform/user_defaults.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"

namespace quendral {

struct UserDefaults::Values {
    QVariantMap map;
    // Keys changed or removed since the file last took what is held.
    QSet<QString> unsaved;
    // Those of them that are fill-ins: what the file holds wins over them.
    QSet<QString> filledIn;
    // What failed last, as told; forgotten once a write succeeds.
    struct Cause {
        enum class Step { read, setAside, write };
        Step step;
        std::filesystem::path file;
        // errno: compared without a call into an error category, which the
        // sanitizers check with a descriptor, and descriptors may be lacking.
        int error;
        bool operator==(const Cause&) const = default;
    };
    std::optional<Cause> told;

    // False when `cause` was told already.
    bool firstTold(const Cause& cause) {
        if (told == cause) return false;
        told = cause;
        return true;
    }
    static Cause causeOf(const Unreadable& unreadable) {
        const Cause::Step step = unreadable.aside.empty() ? Cause::Step::read : Cause::Step::setAside;
        return {step, unreadable.file, unreadable.error.value()};
    }
};

namespace {

// Far more than any settings file holds; a larger one is no settings file.
constexpr std::size_t largestFile = 16 * 1024 * 1024;

// The settings file's place and what it holds.
struct FileContents {
    enum class Kind {
        absent,      // no file: none written yet, or removed by hand
        empty,       // a file created but never written, or emptied by hand
        values,      // settings
        unparsable,  // bytes that are no settings file
        unread,      // could not be read now (descriptors, I/O, permission, a folder in its place)
    };
    Kind kind = Kind::unread;
    std::filesystem::path target;  // the file itself, a symbolic link followed (the link when that failed)
    std::error_code error;         // why it could not be read
    bool notRegularFile = false;   // unread: a folder or a FIFO, say, in its place
    QVariantMap values;

    UserDefaults::Unreadable unread() const {
        return {.file = target, .aside = {}, .moved = false, .error = error, .notRegularFile = notRegularFile};
    }
};

FileContents readContents(const std::filesystem::path& file) {
    using Kind = FileContents::Kind;
    FileContents contents;
    contents.target = file;
    std::string bytes;
    try {
        contents.target = files::linkTarget(file);
        bytes = files::readFile(contents.target, largestFile);
    } catch (const files::FileError& error) {
        contents.error = std::error_code(error.code, std::generic_category());
        if (error.code == ENOENT) contents.kind = Kind::absent;
        if (error.code == EFBIG) contents.kind = Kind::unparsable;
        contents.notRegularFile = files::notRegularFile(error);
        return contents;
    }
    const QByteArray data = QByteArray::fromStdString(bytes);
    if (data.trimmed().isEmpty()) {
        contents.kind = Kind::empty;
        return contents;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        contents.kind = Kind::unparsable;
        return contents;
    }
    contents.kind = Kind::values;
    contents.values = document.object().toVariantMap();
    return contents;
}

// Broken bytes in `target` that were to go aside at `when`: where, and the
// error when they could not.
UserDefaults::Unreadable asideOutcome(const std::filesystem::path& target, Date when, std::error_code error) {
    return {.file = target,
            .aside = files::asidePath(target, when),
            .moved = !error,
            .error = error,
            .notRegularFile = false};
}

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string standard(const QString& text) {
    return text.toStdString();
}

bool holds(const QVariant& value, QMetaType::Type type) {
    return value.metaType().id() == type;
}

bool holdsInteger(const QVariant& value) {
    return holds(value, QMetaType::LongLong) || holds(value, QMetaType::Int) || holds(value, QMetaType::ULongLong) ||
           holds(value, QMetaType::UInt);
}

// The file's values under the changes not yet written; fill-ins only where
// the file lacks their key.
QVariantMap withUnsaved(const QVariantMap& fromFile, const QVariantMap& held, const QSet<QString>& unsaved,
                        const QSet<QString>& filledIn) {
    QVariantMap merged = fromFile;
    for (const QString& key : unsaved) {
        if (filledIn.contains(key) && fromFile.contains(key)) continue;
        auto value = held.constFind(key);
        if (value == held.constEnd()) {
            merged.remove(key);
        } else {
            merged.insert(key, *value);
        }
    }
    return merged;
}

}  // namespace

UserDefaults::UserDefaults(const std::filesystem::path& file, Date opened)
    : file_(file), values_(std::make_unique<Values>()) {
    // Only this instance writes the file (the application runs once per user).
    files::removeLeftoverTemporaries(file_);
    FileContents contents = readContents(file_);
    if (contents.target != file_) files::removeLeftoverTemporaries(contents.target);
    if (contents.kind == FileContents::Kind::unread) {
        // It may hold all the application knows (its identity, the reference,
        // the targets): nothing of this run is written over it.
        unreadable_ = contents.unread();
        writable_ = false;
        return;
    }
    if (contents.kind == FileContents::Kind::values) values_->map = std::move(contents.values);
    if (contents.kind != FileContents::Kind::unparsable) return;
    // Not moved, it stays as it is: the next change keeps it aside first.
    unreadable_ = asideOutcome(contents.target, opened, files::setAside(contents.target, opened));
    if (!unreadable_->moved) values_->firstTold(Values::causeOf(*unreadable_));
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::standardFile(const UserPaths& paths) {
    return paths.config / "Quendral" / "app.quendral.mac.json";
}

bool UserDefaults::contains(std::string_view key) const {
    return values_->map.contains(qt(key));
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    QVariant stored = value(key);
    if (!holds(stored, QMetaType::QString)) return std::nullopt;
    return standard(stored.toString());
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    QVariant stored = value(key);
    if (!holds(stored, QMetaType::Bool)) return std::nullopt;
    return stored.toBool();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    QVariant stored = value(key);
    if (!holdsInteger(stored)) return std::nullopt;
    return stored.toLongLong();
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    QVariant stored = value(key);
    if (!holdsInteger(stored) && !holds(stored, QMetaType::Double)) return std::nullopt;
    return stored.toDouble();
}

std::optional<std::vector<std::string>> UserDefaults::stringList(std::string_view key) const {
    QVariant stored = value(key);
    if (!holds(stored, QMetaType::QVariantList) && !holds(stored, QMetaType::QStringList)) return std::nullopt;
    std::vector<std::string> result;
    for (const QVariant& element : stored.toList()) {
        if (!holds(element, QMetaType::QString)) return std::nullopt;
        result.push_back(standard(element.toString()));
    }
    return result;
}

std::optional<std::map<std::string, std::string>> UserDefaults::stringMap(std::string_view key) const {
    QVariant stored = value(key);
    if (!holds(stored, QMetaType::QVariantMap)) return std::nullopt;
    std::map<std::string, std::string> result;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!holds(it.value(), QMetaType::QString)) return std::nullopt;
        result.emplace(standard(it.key()), standard(it.value().toString()));
    }
    return result;
}

void UserDefaults::setString(std::string_view key, const std::string& value) {
    store(key, QString::fromStdString(value));
}

void UserDefaults::setBoolean(std::string_view key, bool value) {
    store(key, value);
}

void UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    store(key, static_cast<qlonglong>(value));
}

void UserDefaults::setNumber(std::string_view key, double value) {
    store(key, value);
}

void UserDefaults::setStringList(std::string_view key, const std::vector<std::string>& value) {
    QVariantList list;
    for (const std::string& element : value) list.append(QString::fromStdString(element));
    store(key, list);
}

void UserDefaults::setStringMap(std::string_view key, const std::map<std::string, std::string>& value) {
    QVariantMap map;
    for (const auto& [name, text] : value) map.insert(QString::fromStdString(name), QString::fromStdString(text));
    store(key, map);
}

void UserDefaults::remove(std::string_view key) {
    forget(key);
}

QVariant UserDefaults::value(std::string_view key) const {
    return values_->map.value(qt(key));
}

void UserDefaults::store(std::string_view key, const QVariant& value) {
    const bool filling = fillsIn(key);
    values_->map.insert(qt(key), value);
    changed(key, filling);
}

void UserDefaults::forget(std::string_view key) {
    const bool filling = fillsIn(key);
    values_->map.remove(qt(key));
    changed(key, filling);
}

bool UserDefaults::fillsIn(std::string_view key) const {
    // A value held (one of another type, say) is replaced, not filled in.
    return fillingIn_ && (!values_->map.contains(qt(key)) || values_->filledIn.contains(qt(key)));
}

void UserDefaults::fillIn(const std::function<void()>& changes) {
    const bool was = std::exchange(fillingIn_, true);
    try {
        changes();
    } catch (...) {
        fillingIn_ = was;
        throw;
    }
    fillingIn_ = was;
}

void UserDefaults::changed(std::string_view key, bool filledIn) {
    values_->unsaved.insert(qt(key));
    if (filledIn) {
        values_->filledIn.insert(qt(key));
    } else {
        values_->filledIn.remove(qt(key));
    }
    // Written now: a crash must not lose it.
    save();
}

void UserDefaults::save() {
    using Kind = FileContents::Kind;
    if (!writable_) return;
    FileContents contents = readContents(file_);
    switch (contents.kind) {
    case Kind::unread:
        // Left as it is; the next change tries again.
        failed(contents.unread());
        return;
    case Kind::absent:
    case Kind::empty: break;  // what is held is written whole
    case Kind::values:
        values_->map = withUnsaved(contents.values, values_->map, values_->unsaved, values_->filledIn);
        break;
    case Kind::unparsable: {
        const Date now = std::chrono::system_clock::now();
        const Unreadable found = asideOutcome(contents.target, now, files::keepAside(contents.target, now));
        if (!found.moved) {
            failed(found);  // left as it is; the next change tries again
            return;
        }
        if (!writeFile(contents.target)) {
            // The bytes are still in place: the next change keeps them aside
            // again. The failed write is told; the bytes kept aside are told
            // of only once a file is written in their place.
            std::error_code ignored;
            std::filesystem::remove(found.aside, ignored);
            return;
        }
        if (onUnreadable_) onUnreadable_(found);
        return;
    }
    }
    writeFile(contents.target);
}

bool UserDefaults::writeFile(const std::filesystem::path& target) {
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(values_->map)).toJson(QJsonDocument::Indented);
    try {
        files::writeAtomically(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               files::existingMode(target, 0600));
    } catch (const files::FileError& error) {
        // Kept in memory, over what the file holds, until a write succeeds.
        failed(Unwritten{target, std::error_code(error.code, std::generic_category())});
        return false;
    }
    values_->unsaved.clear();
    values_->filledIn.clear();
    values_->told.reset();
    return true;
}

void UserDefaults::failed(const Unreadable& unreadable) {
    if (values_->firstTold(Values::causeOf(unreadable)) && onUnreadable_) onUnreadable_(unreadable);
}

void UserDefaults::failed(const Unwritten& unwritten) {
    if (values_->firstTold({Values::Cause::Step::write, unwritten.file, unwritten.error.value()}) && onUnwritten_) {
        onUnwritten_(unwritten);
    }
}

}  // namespace quendral
