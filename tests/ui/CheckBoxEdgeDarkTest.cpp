/*
 * Checks by pixels that an unticked box stands out from its background, in the light look and in
 * the dark one. Each round sets the look, draws a check box and then a checkable list row into
 * images, and hands the area of the indicator to strongestContrast. That compares the area with
 * one background pixel, so no exact edge colour is fixed here.
 */
#include "support/ui/UiFixture.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyleOptionButton>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace UiTest;

namespace {

using CheckBoxEdgeDarkTest = UiFixture;

// The largest lightness difference between the area's pixels and the background at `background`.
int strongestContrast(const QImage& image, const QRect& area, QPoint background)
{
    // Lightness runs from 0 to 255 and ignores hue. The caller must pass a point inside the image
    // that nothing is drawn on.
    const int ground = image.pixelColor(background).lightness();
    int strongest = 0;
    // Both loops are clipped to the image, so an area reaching past it is cut. One lying wholly
    // outside gives 0, which fails the callers' check.
    for (int x = std::max(area.left(), 0); x <= area.right() && x < image.width(); ++x)
        for (int y = std::max(area.top(), 0); y <= area.bottom() && y < image.height(); ++y)
            strongest = std::max(strongest, std::abs(image.pixelColor(x, y).lightness() - ground));
    return strongest;
}

// An unticked box, a window's or a list row's, must show its edge in both looks.
TEST_F(CheckBoxEdgeDarkTest, AnUntickedBoxShowsItsEdgeInBothLooks)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        {
            SCOPED_TRACE("check box");
            QCheckBox box("Open at login");
            box.resize(160, 30);
            box.show();
            QStyleOptionButton option;
            option.initFrom(&box);
            const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
            const QImage image = grab(&box);
            // The background is taken near the bottom right corner, away from the indicator.
            EXPECT_GT(strongestContrast(image, indicator, {box.width() - 2, box.height() - 2}), 40);
        }
        {
            SCOPED_TRACE("list row");
            QStandardItemModel model(1, 1);
            auto* item = new QStandardItem("HTTP");
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            model.setItem(0, 0, item);
            QListView view;
            view.setModel(&model);
            view.resize(120, 60);
            view.show();
            const QRect row = view.visualRect(model.index(0, 0));
            const QImage image = grab(view.viewport());
            // Only a strip 22 pixels wide at the row's left is searched, the side that holds the
            // indicator.
            EXPECT_GT(strongestContrast(image, QRect(row.left(), row.top(), 22, row.height()),
                                        {view.viewport()->width() - 2, view.viewport()->height() - 2}),
                      40);
        }
    }
    // The last round leaves the dark look on.
    setDark(false);
}

} // namespace
