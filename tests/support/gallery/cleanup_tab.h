#pragma once

#include "tests/support/gallery/gallery_scene.h"

namespace quendral::testing {

// The Cleanup tab at its width after a search and a link check of a sample
// reference: a browser profile's (a group of three copies, one on the phone,
// a group of two, and three broken links) or Safari's; `midway`: while a
// second check has 3 of its 5 answers.
SceneView cleanupTab(bool safari, bool midway = false);
// The same profile's tab with its list scrolled to the broken links.
SceneView cleanupTabBrokenLinks();

}  // namespace quendral::testing
