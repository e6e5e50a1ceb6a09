#include "platform/user_defaults.h"

#include <cerrno>
#include <string>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"

namespace quendral {

struct UserDefaults::Values {
    QVariantMap map;
};

namespace {

// Far more than any settings file holds; a larger one is no settings file.
constexpr std::size_t largestFile = 16 * 1024 * 1024;

// What the file holds: nothing when it is not there, no values when it
// cannot be read.
struct FileContents {
    bool exists = false;
    std::optional<QVariantMap> values;
};

std::optional<QVariantMap> parse(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    if (data.trimmed().isEmpty()) return QVariantMap{};  // a file created but never written
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object().toVariantMap();
}

FileContents readContents(const std::filesystem::path& file) {
    try {
        return {true, parse(files::readFile(file, largestFile))};
    } catch (const files::FileError& error) {
        if (error.code == ENOENT) return {false, QVariantMap{}};
        return {true, std::nullopt};
    }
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

}  // namespace

UserDefaults::UserDefaults(const std::filesystem::path& file, Date opened)
    : file_(file), values_(std::make_unique<Values>()) {
    FileContents contents = readContents(file_);
    if (contents.values) {
        values_->map = std::move(*contents.values);
        return;
    }
    bool moved = !files::setAside(file_, opened);
    unreadable_ = Unreadable{files::asidePath(file_, opened), moved};
    writable_ = moved;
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
    const bool write = takeInFile();
    values_->map.insert(qt(key), value);
    // Written now: a crash must not lose it.
    if (write) writeFile();
}

void UserDefaults::forget(std::string_view key) {
    const bool write = takeInFile();
    values_->map.remove(qt(key));
    if (write) writeFile();
}

bool UserDefaults::takeInFile() {
    if (!writable_) return false;
    FileContents contents = readContents(file_);
    if (!contents.exists) return true;  // removed by hand: what is held is written anew
    if (contents.values) {
        values_->map = std::move(*contents.values);
        return true;
    }
    const Date now = std::chrono::system_clock::now();
    Unreadable found{files::asidePath(file_, now), !files::setAside(file_, now)};
    writable_ = found.moved;
    if (onUnreadable_) onUnreadable_(found);
    return writable_;
}

void UserDefaults::writeFile() const {
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(values_->map)).toJson(QJsonDocument::Indented);
    try {
        files::writeAtomically(file_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const files::FileError&) {
        // Kept in memory for this run; the next change tries again.
    }
}

}  // namespace quendral
