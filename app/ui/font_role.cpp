/*
 * Derives each role's font from the body font by a size factor and a weight, keeping the body's
 * family and other settings.
 */
#include "app/ui/font_role.h"

#include <QGuiApplication>

namespace quendral::ui {
namespace {

QFont scaled(const QFont& body, double factor, QFont::Weight weight) {
    QFont result = body;
    // A font sized in pixels reports a point size of -1, so it is scaled by pixel size instead,
    // rounded and at least 1; for example, 13 px at 0.8 gives 10.
    if (body.pointSizeF() > 0) {
        result.setPointSizeF(body.pointSizeF() * factor);
    } else {
        result.setPixelSize(qMax(1, qRound(body.pixelSize() * factor)));
    }
    result.setWeight(weight);
    return result;
}

}  // namespace

QFont font(FontRole role, const QFont& body) {
    switch (role) {
        case FontRole::title2: return scaled(body, 1.3, QFont::Normal);
        case FontRole::title3: return scaled(body, 1.15, QFont::Normal);
        case FontRole::headline: return scaled(body, 1.0, QFont::DemiBold);
        case FontRole::subheadline: return scaled(body, 0.85, QFont::Normal);
        case FontRole::body: return body;
        case FontRole::callout: return scaled(body, 0.92, QFont::Normal);
        case FontRole::caption: return scaled(body, 0.8, QFont::Normal);
    }
    return body;
}

QFont font(FontRole role) {
    return font(role, QGuiApplication::font());
}

}  // namespace quendral::ui
