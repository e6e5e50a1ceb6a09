#pragma once

#include <initializer_list>
#include <string_view>

#include <QString>

namespace quendral::ui {

// The wording of one of the application's fixed texts. The key is the
// English wording itself, looked up in the translations of the user's
// locale (the key stands when there is none); each "%lld" is then replaced,
// in order, by the next count written as a decimal integer.
QString text(const char* key, std::initializer_list<long long> counts = {});

// The wording of a fixed text with inserted parts: the key's placeholders,
// "%@" for a text and "%lld" for a count, take the parts in order, written
// as they are.
QString textWith(const char* key, std::initializer_list<QString> parts);

// Data (titles, addresses, names, messages) as it is: never looked up.
QString verbatim(std::string_view utf8);

// The last four characters of a profile id (all of a shorter one), which
// name a profile without a name; whole characters, never half of one.
QString idTail(std::string_view id);

// Replaces each "%lld" of `wording`, in order, by the next count; a
// placeholder without a count stays as it is.
QString withCounts(QString wording, std::initializer_list<long long> counts);

}  // namespace quendral::ui
