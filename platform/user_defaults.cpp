#include "platform/user_defaults.h"

#include <cstdlib>

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/support/aside_file.h"

namespace quendral {

namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;  // a file created but never written
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

// For a file that could be neither read nor moved aside: changes stay in
// memory, the file as it is.
bool refuseWrite(QIODevice&, const QSettings::SettingsMap&) {
    return false;
}

// Each registered once per process; the format values are then fixed.
QSettings::Format jsonFormat() {
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

QSettings::Format readOnlyJsonFormat() {
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, refuseWrite);
    return format;
}

std::unique_ptr<QSettings> openSettings(const std::filesystem::path& file, QSettings::Format format) {
    return std::make_unique<QSettings>(QString::fromStdString(file.string()), format);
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
    : settings_(openSettings(file, jsonFormat())) {
    // QSettings reads the file now and would replace it at the first write.
    if (settings_->status() == QSettings::NoError) return;
    settings_.reset();
    bool moved = !files::setAside(file, opened);
    unreadable_ = Unreadable{files::asidePath(file, opened), moved};
    settings_ = openSettings(file, moved ? jsonFormat() : readOnlyJsonFormat());
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::standardFile(const UserPaths& paths) {
    return paths.config / "Quendral" / "app.quendral.mac.json";
}

bool UserDefaults::contains(std::string_view key) const {
    return settings_->contains(qt(key));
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
    settings_->remove(qt(key));
    settings_->sync();
}

QVariant UserDefaults::value(std::string_view key) const {
    return settings_->value(qt(key));
}

void UserDefaults::store(std::string_view key, const QVariant& value) {
    settings_->setValue(qt(key), value);
    // Written now, not when Qt gets round to it: a crash must not lose it.
    settings_->sync();
}

}  // namespace quendral
