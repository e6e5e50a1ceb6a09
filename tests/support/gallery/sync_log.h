#pragma once

#include "tests/support/gallery/gallery_scene.h"

namespace quendral::testing {

// The Sync Log window at its first size over a history of a day: syncs, a
// check repeated four times, a failure, a wait for confirmation, a push
// toward the reference and a pause; `empty`: before the first sync.
SceneView syncLog(bool empty = false);

}  // namespace quendral::testing
