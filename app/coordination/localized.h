#pragma once

#include <string>

namespace quendral {

// The user-facing text for its English form, through Qt's translations
// (context "Quendral"); the English text when none is loaded.
std::string localized(const char* english);
// The same for a text with one placeholder, "%@", filled with `inserted` as it
// is, as the views' texts are (ui::textWith).
std::string localized(const char* english, const std::string& inserted);

}  // namespace quendral
