// Writes a screenshot of every gallery scene, light and dark, as PNG files
// into the folder given as the only argument (default: "gallery").

#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QLayout>
#include <QPixmap>

#include "tests/support/gallery/gallery_scene.h"
#include "tests/support/ui/widget_application.h"

namespace {

using namespace quendral::testing;

bool writeScene(const GalleryScene& scene, const char* appearance, const QPalette& palette,
                const std::filesystem::path& folder) {
    QApplication::setPalette(palette);
    SceneView view = scene.build();
    QWidget& widget = *view.widget;
    widget.show();
    QApplication::processEvents();
    // Top-level views take the height their content asks for at their width.
    if (view.keepsSize) {
        // As it was made.
    } else if (widget.layout() != nullptr && widget.layout()->hasHeightForWidth()) {
        widget.resize(widget.width(), widget.layout()->totalHeightForWidth(widget.width()));
    } else {
        widget.adjustSize();
    }
    QApplication::processEvents();
    std::filesystem::path file = folder / (scene.name + "-" + appearance + ".png");
    if (!widget.grab().save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "quendral-gallery: cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder = argc > 1 ? argv[1] : "gallery";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "quendral-gallery: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    ensureWidgetApplication();
    bool written = true;
    for (const GalleryScene& scene : galleryScenes()) {
        written = writeScene(scene, "light", lightPalette(), folder) && written;
        written = writeScene(scene, "dark", darkPalette(), folder) && written;
    }
    return written ? 0 : 1;
}
