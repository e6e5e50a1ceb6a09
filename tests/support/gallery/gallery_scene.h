#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

namespace quendral::testing {

// A view built on fake models in a named state, for the gallery's
// screenshots. Whatever the view needs besides itself (its fakes) lives in
// `keepAlive`, which outlives the widget.
struct SceneView {
    std::shared_ptr<void> keepAlive;
    std::unique_ptr<QWidget> widget;
    // A window shown at the size it was given, not fitted to its content.
    bool keepsSize = false;
};

struct GalleryScene {
    std::string name;  // the file name's stem
    std::function<SceneView()> build;
};

// Every scene, in the order the gallery writes them.
std::vector<GalleryScene> galleryScenes();

}  // namespace quendral::testing
