#pragma once

#include <string>

namespace quendral {

// The user-facing text for its English form, through Qt's translations
// (context "Quendral"); the English text when none is loaded.
std::string localized(const char* english);
// The same for a text with one placeholder "%@", filled with `inserted` as it is
// (the placeholder the views' texts use).
std::string localized(const char* english, const std::string& inserted);

}  // namespace quendral
