#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "app/ui/color.h"
#include "app/ui/two_way_icon.h"
#include "platform/browser_app.h"

namespace quendral {

namespace ui {
class BrowserIconSource;
}

// The picture of the welcome and targets steps: the reference in a card on
// the left, an arrow from it to every candidate browser, and the candidates
// as rows on the right, each of which can be chosen and, where the step
// offers it, switched to two-way sync. It only shows what it is given and
// reports clicks through the actions it is given.
class SyncDiagram : public QWidget {
    Q_OBJECT

public:
    struct Candidate {
        BrowserApp app;
        bool isSelected = false;
        std::optional<QString> note;                 // a line under the name
        std::optional<ui::TwoWayIcon::Look> twoWay;  // none: no two-way button
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    using Action = std::function<void(const BrowserApp&)>;

    static constexpr int referenceWidth = 150;
    static constexpr int arrowsWidth = 120;
    static constexpr int columnWidth = 250;
    static constexpr int minimumHeight = 140;

    // The arrows of the area `width` by `height`, for the candidates' rows.
    struct Arrow {
        QPainterPath curve;
        std::optional<QPainterPath> head;  // chosen candidates only
        QPointF end;
        bool solid = false;
        ui::Tint tint;
        double lineWidth = 0;
        std::vector<double> dash;  // in points; empty: solid
    };
    // The diagram's height for `count` rows.
    static int diagramHeight(int count, qreal rowHeight, qreal spacing);
    static std::vector<Arrow> arrows(const std::vector<Candidate>& candidates, qreal width, qreal height,
                                     qreal rowHeight, qreal spacing);
    // The two-way button's tooltip in a look.
    static QString twoWayHelp(ui::TwoWayIcon::Look look);

    // Without `toggle` no row can be chosen; without `toggleTwoWay` no row
    // has a two-way button. The icons must outlive the diagram.
    SyncDiagram(const ui::BrowserIconSource& icons, BrowserApp reference, std::vector<Candidate> candidates,
                Action toggle, Action toggleTwoWay, qreal rowHeight, qreal spacing, QWidget* parent = nullptr);

    const std::vector<Candidate>& candidates() const { return candidates_; }

private:
    class ArrowArea;
    QWidget* referenceCard(const ui::BrowserIconSource& icons);
    QWidget* candidateRow(const ui::BrowserIconSource& icons, const Candidate& candidate);

    BrowserApp reference_;
    std::vector<Candidate> candidates_;
    Action toggle_;
    Action toggleTwoWay_;
    qreal rowHeight_;
    qreal spacing_;
};

}  // namespace quendral
