#pragma once

#include <QPalette>

namespace quendral::testing {

// Makes sure a QApplication exists (one per process, created on the first
// call, on the main thread) that draws offscreen, the same on every machine:
// the Fusion style, the light palette below, DejaVu Sans and the en_US locale.
void ensureWidgetApplication();

// As the first member of a test fixture.
struct WidgetApplicationReady {
    WidgetApplicationReady() { ensureWidgetApplication(); }
};

// A light and a dark desktop, with an accent colour of their own.
QPalette lightPalette();
QPalette darkPalette();

}  // namespace quendral::testing
