/*
 * Draws one unticked KavoFileCheckCell in a small table under the dark look and reads the grabbed
 * pixels, passing if something near the cell's left edge stands out from the row's own colour.
 */
#include "support/ui/UiFixture.h"

#include "UI/Controls/SkinnedCells.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <cstdlib>

using namespace UiTest;

namespace {

using FileCheckCellDarkTest = UiFixture;

// An unticked box in the dark look must still show its outline against the row.
TEST_F(FileCheckCellDarkTest, AnUntickedBoxStaysVisibleInTheDarkLook)
{
    setDark(true);
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    model.setItem(0, 0, item);
    QTableView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(0, new KavoFileCheckCell(&view));
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.resize(120, 60);
    view.show();
    const QRect cell = view.visualRect(model.index(0, 0));
    const QImage image = grab(view.viewport());
    // Sampled near the right end, away from the box, as the colour to compare with.
    const QColor row = image.pixelColor(cell.right() - 2, cell.center().y());
    int strongest = 0;
    // Keeps the largest lightness difference in the leftmost 24 pixels. Lightness runs from 0 to
    // 255, so a box that blends into the row stays near 0.
    for (int x = cell.left(); x < cell.left() + 24 && x < cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            strongest = std::max(strongest, std::abs(image.pixelColor(x, y).lightness() - row.lightness()));
    setDark(false);
    EXPECT_GT(strongest, 40);
}

} // namespace
