#pragma once

#include <string>
#include <string_view>

namespace quendral {

// The form in which the planner compares titles: line breaks and tabs made
// spaces (ChromeText::title), then the tab and every space separator (Unicode
// category Zs) trimmed at both ends. Letter case is kept.
std::string titleKey(std::string_view title);

}  // namespace quendral
