#pragma once

#include <optional>
#include <string_view>

#include <QColor>
#include <QPainterPath>
#include <QPixmap>

class QPainter;
class QRectF;

namespace quendral::ui {

// The symbols the views show, drawn by our own code so that they look the
// same on every desktop, with or without an icon theme. Each is named after
// the system symbol whose meaning it carries.
enum class Symbol {
    pauseCircle,                 // pause.circle
    playCircle,                  // play.circle
    exclamationmarkTriangle,     // exclamationmark.triangle
    checkmarkCircle,             // checkmark.circle
    checkmarkCircleFill,         // checkmark.circle.fill
    circle,                      // circle
    arrowUpCircleFill,           // arrow.up.circle.fill
    questionmarkCircle,          // questionmark.circle
    questionmarkFolder,          // questionmark.folder
    laptopcomputer,              // laptopcomputer
    clock,                       // clock
    clockArrowCirclepath,        // clock.arrow.circlepath
    arrowLeftArrowRight,         // arrow.left.arrow.right
    arrowUpArrowDown,            // arrow.up.arrow.down
    arrowUpArrowDownCircle,      // arrow.up.arrow.down.circle
    arrowUpArrowDownCircleFill,  // arrow.up.arrow.down.circle.fill
    arrowUpForwardApp,           // arrow.up.forward.app
    moonZzz,                     // moon.zzz
    arrowClockwise,              // arrow.clockwise
    arrowTriangle2Circlepath,    // arrow.triangle.2.circlepath
    lock,                        // lock
    gearshape,                   // gearshape
    globe,                       // globe
    sparkles,                    // sparkles
    pinFill,                     // pin.fill
    wifiExclamationmark,         // wifi.exclamationmark
    bookmark,                    // the application's own mark (tray icon)
};

inline constexpr int symbolCount = static_cast<int>(Symbol::bookmark) + 1;

// The symbol for a system symbol name ("pause.circle"), if we draw it.
std::optional<Symbol> symbolNamed(std::string_view systemName);
std::string_view systemName(Symbol symbol);

// The symbol's area to fill, in a 24 by 24 square with its origin at the
// top-left; filled parts with holes ("fill" symbols) are cut out of it.
QPainterPath symbolShape(Symbol symbol);

// Fills the symbol, scaled to the largest square centred in `box`.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour);

// The symbol alone on a transparent square of `size` logical pixels.
QPixmap symbolPixmap(Symbol symbol, int size, const QColor& colour, qreal devicePixelRatio = 1.0);

}  // namespace quendral::ui
