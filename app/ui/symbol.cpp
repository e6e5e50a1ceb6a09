/*
 * Builds each symbol as a filled QPainterPath on a 24 by 24 grid, combining stroked outlines,
 * discs, polygons and arcs by union, subtraction and transforms. symbolShape builds every shape
 * once through shapeOf and caches it. drawSymbol scales a cached shape into the largest centred
 * square of a box and fills it with one colour, and symbolPixmap does the same onto a transparent
 * pixmap. The names table maps symbols and system names both ways.
 */
#include "app/ui/symbol.h"

#include <array>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

namespace quendral::ui {
namespace {

// Outlines are stroked into areas this wide, so each symbol is drawn by filling alone.
constexpr qreal line = 1.8;  // the width of every outline, in grid units
constexpr QPointF centre{12, 12};

// Turns an outline into the area a pen of `width` would cover, so it can be united with or cut
// from other areas; simplified() merges the overlapping pieces.
QPainterPath stroked(const QPainterPath& path, qreal width = line, Qt::PenCapStyle cap = Qt::RoundCap,
                     Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    return stroker.createStroke(path).simplified();
}

// The first point moves, each later one draws a line; an empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (QPointF point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path = polyline(points);
    path.closeSubpath();
    return path;
}

QPainterPath disc(QPointF at, qreal radius) {
    QPainterPath path;
    path.addEllipse(at, radius, radius);
    return path;
}

// With the defaults the band spans radius 8.7 to 10.5, which is also the radius of the discs that
// the filled symbols are cut from.
QPainterPath ring(QPointF at = centre, qreal radius = 9.6, qreal width = line) {
    QPainterPath path;
    path.addEllipse(at, radius, radius);
    return stroked(path, width);
}

QPainterPath unite(std::initializer_list<QPainterPath> parts) {
    QPainterPath result;
    for (const QPainterPath& part : parts) result = result.united(part);
    return result;
}

// `about` stays fixed: factor 0.58 about the centre maps (8.5, 20) to about (9.97, 16.64).
QPainterPath scaledAbout(const QPainterPath& path, qreal factor, QPointF about = centre) {
    QTransform transform;
    transform.translate(about.x(), about.y());
    transform.scale(factor, factor);
    transform.translate(-about.x(), -about.y());
    return transform.map(path);
}

QPainterPath cutOut(const QPainterPath& from, const QPainterPath& hole) {
    return from.subtracted(hole);
}

// A straight arrow from `tail` to `tip` with an open head.
QPainterPath arrow(QPointF tail, QPointF tip, qreal head = 3.6, qreal width = line) {
    // Each barb starts `head` behind the tip and `head` to the side, so it meets the shaft at 45
    // degrees: from (8.5, 20) to (8.5, 4.2) with head 3.6, the barbs start at (12.1, 7.8) and
    // (4.9, 7.8).
    QPointF direction = tip - tail;
    qreal length = std::hypot(direction.x(), direction.y());
    direction /= length;
    QPointF across(-direction.y(), direction.x());
    QPointF back = tip - direction * head;
    return unite({stroked(polyline({tail, tip}), width),
                  stroked(polyline({back + across * head, tip, back - across * head}), width)});
}

// An arc of a circle, starting at `startDegrees` (counter-clockwise from
// three o'clock) and running `sweepDegrees` (negative: clockwise), ending in
// a solid arrowhead that points along the way it runs.
QPainterPath arcArrow(QPointF at, qreal radius, qreal startDegrees, qreal sweepDegrees, qreal width = line) {
    QRectF box(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // Moving to the start first keeps arcTo from drawing a line in from the origin.
    arc.arcMoveTo(box, startDegrees);
    arc.arcTo(box, startDegrees, sweepDegrees);
    // Screen y grows downward, so the sine is subtracted: start 200 and sweep 280 with radius 9.4
    // round the centre end at 120 degrees, about (7.3, 3.86).
    qreal end = (startDegrees + sweepDegrees) * std::numbers::pi / 180.0;
    QPointF endPoint(at.x() + radius * std::cos(end), at.y() - radius * std::sin(end));
    // The tangent along the way of travel, flipped for a clockwise sweep: at 120 degrees running
    // counter-clockwise it is (-0.87, 0.5), leftward and down.
    qreal sign = sweepDegrees < 0 ? 1.0 : -1.0;
    QPointF direction(sign * std::sin(end), sign * std::cos(end));
    QPointF across(-direction.y(), direction.x());
    // The tip lies 3.2 ahead of the arc's end and the base 1.2 behind it, 6.8 wide, so the head
    // covers the stroke's flat end.
    QPainterPath head = polygon({endPoint + direction * 3.2, endPoint - direction * 1.2 + across * 3.4,
                                 endPoint - direction * 1.2 - across * 3.4});
    return unite({stroked(arc, width, Qt::FlatCap), head});
}

// Drawn about its own origin, from the hook's top at y -5.6 to the dot at y 5.0, then scaled about
// that origin and moved to `at`.
QPainterPath questionMark(QPointF at, qreal scale) {
    QPainterPath hook;
    hook.moveTo(-2.9, -2.6);
    hook.cubicTo(-2.9, -4.8, -1.4, -5.6, 0, -5.6);
    hook.cubicTo(1.7, -5.6, 3.0, -4.4, 3.0, -2.8);
    hook.cubicTo(3.0, -0.8, 0, -0.4, 0, 1.9);
    QPainterPath mark = unite({stroked(hook, 1.9), disc({0, 5.0}, 1.2)});
    QTransform transform;
    transform.translate(at.x(), at.y());
    transform.scale(scale, scale);
    return transform.map(mark);
}

// The dot sits 2.9 below the bar with a radius of 0.62 of the width, about 1.12 at width 1.8.
QPainterPath exclamationMark(QPointF top, qreal height, qreal width = 1.9) {
    QPainterPath bar = polyline({top, top + QPointF(0, height)});
    return unite({stroked(bar, width), disc(top + QPointF(0, height + 2.9), width * 0.62)});
}

QPainterPath tick() {
    return stroked(polyline({{7.6, 12.4}, {10.6, 15.4}, {16.4, 8.8}}), 2.0);
}

QPainterPath verticalArrows() {
    return unite({arrow({8.5, 20}, {8.5, 4.2}), arrow({15.5, 4}, {15.5, 19.8})});
}

QPainterPath clockHands() {
    return stroked(polyline({{12, 6.8}, {12, 12}, {15.6, 14.2}}));
}

// Eight vertices alternate between outer and inner radius every 45 degrees, starting straight up,
// which gives four points.
QPainterPath star(QPointF at, qreal outer, qreal inner) {
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        qreal radius = i % 2 == 0 ? outer : inner;
        qreal angle = i * std::numbers::pi / 4.0 - std::numbers::pi / 2.0;
        QPointF point(at.x() + radius * std::cos(angle), at.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

// The teeth span y 1.6 to 6.2 and overlap the body's top at y 5.4, so all of them unite into one
// outline. Each tooth is turned 45 degrees further about the centre, and a hole of radius 2.7 is
// cut last.
QPainterPath gear() {
    QPainterPath body = disc(centre, 6.6);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(10.4, 1.6, 3.2, 4.6), 0.8, 0.8);
        QTransform turn;
        turn.translate(12, 12);
        turn.rotate(45.0 * i);
        turn.translate(-12, -12);
        body = body.united(turn.map(tooth));
    }
    return cutOut(body, disc(centre, 2.7));
}

// Arcs of radius 5 and 9.5 about (10, 19), each running clockwise from 135 to 45 degrees, which is
// the upper quarter.
QPainterPath wifiArcs() {
    QPainterPath arcs;
    QPointF base(10, 19);
    for (qreal radius : {5.0, 9.5}) {
        QRectF box(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        arc.arcMoveTo(box, 135);
        arc.arcTo(box, 135, -90);
        arcs.addPath(stroked(arc, 2.0));
    }
    return unite({arcs, disc(base, 1.5)});
}

QPainterPath shapeOf(Symbol symbol) {
    switch (symbol) {
        case Symbol::pauseCircle: {
            QPainterPath bars;
            bars.addRoundedRect(QRectF(8.6, 7.6, 2.3, 8.8), 0.6, 0.6);
            bars.addRoundedRect(QRectF(13.1, 7.6, 2.3, 8.8), 0.6, 0.6);
            return unite({ring(), bars});
        }
        case Symbol::playCircle:
            return unite({ring(), polygon({{9.8, 7.4}, {9.8, 16.6}, {17.2, 12}})});
        case Symbol::exclamationmarkTriangle: {
            QPainterPath triangle = polygon({{12, 2.8}, {22, 20.4}, {2, 20.4}});
            return unite({stroked(triangle, line, Qt::RoundCap, Qt::RoundJoin), exclamationMark({12, 8.6}, 5.4, 1.8)});
        }
        case Symbol::checkmarkCircle:
            return unite({ring(), tick()});
        case Symbol::checkmarkCircleFill:
            // Cut-out symbols remove their marks from a disc of the ring's outer radius, so the
            // background shows through them.
            return cutOut(disc(centre, 10.5), tick());
        case Symbol::circle:
            return ring();
        case Symbol::arrowUpCircleFill:
            return cutOut(disc(centre, 10.5), arrow({12, 17.2}, {12, 6.8}, 4.0, 2.0));
        case Symbol::questionmarkCircle:
            return unite({ring(), questionMark({12, 11.6}, 1.0)});
        case Symbol::questionmarkFolder: {
            QPainterPath folder;
            folder.moveTo(2.4, 18.4);
            folder.lineTo(2.4, 5.2);
            folder.lineTo(8.6, 5.2);
            folder.lineTo(10.6, 7.4);
            folder.lineTo(21.6, 7.4);
            folder.lineTo(21.6, 19.6);
            folder.lineTo(2.4, 19.6);
            folder.closeSubpath();
            return unite({stroked(folder, line, Qt::RoundCap, Qt::RoundJoin), questionMark({12, 13.2}, 0.72)});
        }
        case Symbol::laptopcomputer: {
            QPainterPath screen;
            screen.addRoundedRect(QRectF(4.6, 5, 14.8, 10.2), 1.4, 1.4);
            QPainterPath base;
            base.addRoundedRect(QRectF(1.6, 16.8, 20.8, 2.4), 1.0, 1.0);
            return unite({stroked(screen), base});
        }
        case Symbol::clock:
            return unite({ring(), clockHands()});
        case Symbol::clockArrowCirclepath:
            // The hands shrink to 85 percent to fit inside the arc.
            return unite({arcArrow(centre, 9.4, 200, 280), scaledAbout(clockHands(), 0.85)});
        case Symbol::arrowLeftArrowRight:
            return unite({arrow({3.8, 8.2}, {20.2, 8.2}), arrow({20.2, 15.8}, {3.8, 15.8})});
        case Symbol::arrowUpArrowDown:
            return verticalArrows();
        case Symbol::arrowUpArrowDownCircle:
            // Shrunk about the centre so the arrows fit inside the ring.
            return unite({ring(), scaledAbout(verticalArrows(), 0.58)});
        case Symbol::arrowUpArrowDownCircleFill: {
            // Strokes of 2.6 shrink by 0.58 to about 1.5, where the outline variant's 1.8 shrinks
            // to about 1.04.
            QPainterPath arrows = unite({arrow({8.5, 20}, {8.5, 4.2}, 3.6, 2.6), arrow({15.5, 4}, {15.5, 19.8}, 3.6, 2.6)});
            return cutOut(disc(centre, 10.5), scaledAbout(arrows, 0.58));
        }
        case Symbol::arrowUpForwardApp: {
            QPainterPath square;
            square.addRoundedRect(QRectF(3, 5, 15.6, 15.6), 3.4, 3.4);
            // The frame opens where the arrow leaves it.
            QPainterPath gap;
            gap.addRect(QRectF(11.4, 2, 11, 10.8));
            return unite({cutOut(stroked(square), gap), arrow({10.4, 13.6}, {20.4, 3.6}, 4.2)});
        }
        case Symbol::moonZzz: {
            QPainterPath moon = cutOut(disc({10.4, 13.4}, 8.2), disc({15.6, 9.0}, 6.8));
            QPainterPath letter = polyline({{15.6, 2.4}, {20.4, 2.4}, {15.6, 7.6}, {20.4, 7.6}});
            return unite({moon, stroked(letter, 1.5)});
        }
        case Symbol::arrowClockwise:
            // Runs clockwise from 45 to 105 degrees the long way round, leaving a 60-degree gap
            // near the top.
            return arcArrow(QPointF(12, 13), 8.0, 45, -300);
        case Symbol::arrowTriangle2Circlepath:
            // Two clockwise arcs of 125 degrees start half a turn apart, leaving 55-degree gaps
            // between them.
            return unite({arcArrow(centre, 8.6, 165, -125), arcArrow(centre, 8.6, -15, -125)});
        case Symbol::lock: {
            QPainterPath body;
            body.addRoundedRect(QRectF(4.6, 10.4, 14.8, 10.8), 2.4, 2.4);
            QPainterPath shackle;
            shackle.moveTo(8, 10.6);
            shackle.lineTo(8, 7.4);
            shackle.cubicTo(8, 4.6, 9.8, 3.0, 12, 3.0);
            shackle.cubicTo(14.2, 3.0, 16, 4.6, 16, 7.4);
            shackle.lineTo(16, 10.6);
            // The flat-capped shackle ends at y 10.6, inside the body's top at 10.4, so the two
            // join without a rounded stub.
            return unite({body, stroked(shackle, 2.0, Qt::FlatCap)});
        }
        case Symbol::gearshape:
            return gear();
        case Symbol::globe: {
            QPainterPath meridian;
            meridian.addEllipse(centre, 4.4, 9.6);
            QPainterPath latitudes = unite({polyline({{2.4, 12}, {21.6, 12}}), polyline({{4.2, 7.2}, {19.8, 7.2}}),
                                            polyline({{4.2, 16.8}, {19.8, 16.8}})});
            // The latitude lines end flat, so the equator stops on the ring's centre line.
            return unite({ring(), stroked(meridian, 1.5), stroked(latitudes, 1.5, Qt::FlatCap)});
        }
        case Symbol::sparkles:
            return unite({star({9.4, 14.4}, 7.6, 2.2), star({18.4, 5.6}, 4.2, 1.3), star({18.8, 18.6}, 2.9, 0.9)});
        case Symbol::pinFill: {
            QPainterPath head;
            head.addRoundedRect(QRectF(7, 2.2, 10, 3.2), 1.2, 1.2);
            QPainterPath body = polygon({{8.6, 5.2}, {15.4, 5.2}, {17.6, 13.4}, {6.4, 13.4}});
            return unite({head, body, stroked(polyline({{12, 13}, {12, 21.8}}), 1.7)});
        }
        case Symbol::wifiExclamationmark:
            return unite({wifiArcs(), exclamationMark({20.2, 9.4}, 5.6, 1.8)});
        case Symbol::bookmark:
            return polygon({{6, 2.6}, {18, 2.6}, {18, 21.4}, {12, 16.4}, {6, 21.4}});
    }
    // A value that matches no case draws nothing.
    return {};
}

struct Named {
    Symbol symbol;
    std::string_view name;
};

// Kept in enum order, since systemName indexes this array by the symbol's value. The application's
// mark is found under "MenuBarIcon".
constexpr std::array<Named, symbolCount> names{{
    {Symbol::pauseCircle, "pause.circle"},
    {Symbol::playCircle, "play.circle"},
    {Symbol::exclamationmarkTriangle, "exclamationmark.triangle"},
    {Symbol::checkmarkCircle, "checkmark.circle"},
    {Symbol::checkmarkCircleFill, "checkmark.circle.fill"},
    {Symbol::circle, "circle"},
    {Symbol::arrowUpCircleFill, "arrow.up.circle.fill"},
    {Symbol::questionmarkCircle, "questionmark.circle"},
    {Symbol::questionmarkFolder, "questionmark.folder"},
    {Symbol::laptopcomputer, "laptopcomputer"},
    {Symbol::clock, "clock"},
    {Symbol::clockArrowCirclepath, "clock.arrow.circlepath"},
    {Symbol::arrowLeftArrowRight, "arrow.left.arrow.right"},
    {Symbol::arrowUpArrowDown, "arrow.up.arrow.down"},
    {Symbol::arrowUpArrowDownCircle, "arrow.up.arrow.down.circle"},
    {Symbol::arrowUpArrowDownCircleFill, "arrow.up.arrow.down.circle.fill"},
    {Symbol::arrowUpForwardApp, "arrow.up.forward.app"},
    {Symbol::moonZzz, "moon.zzz"},
    {Symbol::arrowClockwise, "arrow.clockwise"},
    {Symbol::arrowTriangle2Circlepath, "arrow.triangle.2.circlepath"},
    {Symbol::lock, "lock"},
    {Symbol::gearshape, "gearshape"},
    {Symbol::globe, "globe"},
    {Symbol::sparkles, "sparkles"},
    {Symbol::pinFill, "pin.fill"},
    {Symbol::wifiExclamationmark, "wifi.exclamationmark"},
    {Symbol::bookmark, "MenuBarIcon"},
}};

}  // namespace

// A linear search; an unknown name gives nothing.
std::optional<Symbol> symbolNamed(std::string_view systemName) {
    for (const Named& named : names) {
        if (named.name == systemName) return named.symbol;
    }
    return std::nullopt;
}

std::string_view systemName(Symbol symbol) {
    return names[static_cast<std::size_t>(symbol)].name;
}

QPainterPath symbolShape(Symbol symbol) {
    // Built once: the shapes never change, and painting asks on every frame.
    static const std::array<QPainterPath, symbolCount> shapes = [] {
        std::array<QPainterPath, symbolCount> built;
        // Casting each index to Symbol relies on the enum's values running from zero without gaps.
        for (int index = 0; index < symbolCount; ++index) built[static_cast<std::size_t>(index)] = shapeOf(static_cast<Symbol>(index));
        return built;
    }();
    // The path is returned by value; QPainterPath shares its data implicitly, so copies are cheap.
    return shapes[static_cast<std::size_t>(symbol)];
}

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour) {
    // Finds the largest centred square: a 40 by 16 box gives side 16, shifted to x 12 and scaled
    // by 16/24. An empty box draws nothing.
    qreal side = std::min(box.width(), box.height());
    if (side <= 0) return;
    // save() and restore() bracket the hint, transform, pen and brush, so the caller's painter is
    // left as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // No pen is needed: every shape is already an area and is filled alone.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(symbolShape(symbol));
    painter.restore();
}

QPixmap symbolPixmap(Symbol symbol, int size, const QColor& colour, qreal devicePixelRatio) {
    // The pixmap holds size × ratio device pixels but reports `size` logical ones: size 16 at
    // ratio 2 gives 32 by 32.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, symbol, QRectF(0, 0, size, size), colour);
    return pixmap;
}

}  // namespace quendral::ui
