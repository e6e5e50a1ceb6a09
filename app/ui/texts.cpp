/*
 * Looks up fixed texts in the "Quendral" translation context and fills their placeholders through
 * Placeholders::filled, which works on std::string. Wordings, counts and parts cross over as UTF-8
 * and back.
 */
#include "app/ui/texts.h"

#include <QCoreApplication>

#include "core/support/placeholders.h"
#include "core/support/text_key.h"

namespace quendral::ui {

QString text(const char* key, std::initializer_list<long long> counts) {
    return withCounts(QCoreApplication::translate("Quendral", key), counts);
}

QString textWith(const char* key, std::initializer_list<QString> parts) {
    std::vector<std::string> inserted;
    for (const QString& part : parts) inserted.push_back(part.toStdString());
    return QString::fromStdString(
        Placeholders::filled(QCoreApplication::translate("Quendral", key).toStdString(), inserted));
}

QString verbatim(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString idTail(std::string_view id) {
    std::u32string scalars = text::scalars(id);
    // Keeps the last four scalars: an id of six starts at index 2, and one of four or fewer is
    // kept whole.
    std::size_t from = scalars.size() > 4 ? scalars.size() - 4 : 0;
    return verbatim(text::utf8(std::u32string_view(scalars).substr(from)));
}

QString withCounts(QString wording, std::initializer_list<long long> counts) {
    std::vector<std::string> numbers;
    // Counts become plain decimal strings, minus sign included.
    for (long long count : counts) numbers.push_back(std::to_string(count));
    return QString::fromStdString(Placeholders::filled(wording.toStdString(), numbers));
}

}  // namespace quendral::ui
