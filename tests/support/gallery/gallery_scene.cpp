#include "tests/support/gallery/gallery_scene.h"

#include <QGridLayout>
#include <QLabel>

#include "app/ui/symbol_view.h"
#include "tests/support/gallery/connector_column.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

SceneView connectorColumnScene() {
    auto environment = std::make_shared<FakeViewEnvironment>();
    std::unique_ptr<QWidget> column = connectorColumn(
        {SyncTreeBranch::flowing, SyncTreeBranch::idle, SyncTreeBranch::attention, SyncTreeBranch::twoWay,
         SyncTreeBranch::candidate},
        environment->browserIcons);
    return {environment, std::move(column)};
}

// Every drawn symbol with its name, in the primary colour.
SceneView symbolSheet() {
    auto sheet = std::make_unique<QWidget>();
    sheet->setAutoFillBackground(true);
    auto* grid = new QGridLayout(sheet.get());
    for (int i = 0; i < ui::symbolCount; ++i) {
        auto symbol = static_cast<ui::Symbol>(i);
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->addWidget(new ui::SymbolView(symbol, {ui::ColorRole::primary, 1.0}, 24));
        layout->addWidget(new ui::SymbolView(symbol, {ui::ColorRole::accent, 1.0}, 16));
        auto* name = new QLabel(QString::fromUtf8(ui::systemName(symbol).data(),
                                                  static_cast<qsizetype>(ui::systemName(symbol).size())));
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name, 1);
        grid->addWidget(cell, i / 3, i % 3);
    }
    return {nullptr, std::move(sheet)};
}

}  // namespace

std::vector<GalleryScene> galleryScenes() {
    return {
        {"connector-column", connectorColumnScene},
        {"symbols", symbolSheet},
    };
}

}  // namespace quendral::testing
