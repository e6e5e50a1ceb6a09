#include "tests/support/ui/widget_application.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStyleFactory>

namespace quendral::testing {
namespace {

// Colours set for a role apply to every state; disabled controls must read
// as disabled, as on a desktop.
void dimDisabled(QPalette& palette, const QColor& text) {
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, text);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Mid));
}

}  // namespace

void ensureWidgetApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // Views are tested without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    static int argc = 1;
    static char name[] = "quendral-view-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a QApplication torn down by the exit handlers would
    // outlive the input devices Qt parents to it.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    QApplication::setPalette(lightPalette());
}

QPalette lightPalette() {
    QPalette palette(QColor(236, 236, 236));
    palette.setColor(QPalette::Window, QColor(246, 246, 246));
    palette.setColor(QPalette::WindowText, QColor(30, 30, 30));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(30, 30, 30));
    palette.setColor(QPalette::ButtonText, QColor(30, 30, 30));
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    dimDisabled(palette, QColor(30, 30, 30, 100));
    return palette;
}

QPalette darkPalette() {
    QPalette palette(QColor(58, 58, 60));
    palette.setColor(QPalette::Window, QColor(36, 36, 38));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
    // Fields and boxes lighter than the window: Fusion outlines them in the
    // window colour darkened, which would vanish on a darker field.
    palette.setColor(QPalette::Base, QColor(52, 52, 55));
    palette.setColor(QPalette::AlternateBase, QColor(60, 60, 63));
    palette.setColor(QPalette::Text, QColor(235, 235, 240));
    palette.setColor(QPalette::Button, QColor(58, 58, 60));
    palette.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(58, 58, 60));
    palette.setColor(QPalette::ToolTipText, QColor(235, 235, 240));
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    dimDisabled(palette, QColor(235, 235, 240, 90));
    return palette;
}

}  // namespace quendral::testing

// Fontconfig keeps a few allocations of its configuration until the process
// ends; they are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
