/*
 * Drives the progress bar, the progress ring, the image button, the check-box cell of the file
 * table and the shadowed text, and compares their geometry, state or painted pixels with values
 * worked out by hand. Many tests walk a table of cases, and SCOPED_TRACE names the row that
 * failed. The pixel tests render with grab() or into a QImage and probe chosen points, so a
 * widget's size and the probed coordinates belong together: change one and the other must be
 * worked out again. The ring-filling test and the file table reuse one widget across their rows,
 * and the file table's steps also depend on running in order.
 */
#include "support/ui/UiFixture.h"

#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/ProgressViews.h"
#include "UI/Controls/SkinnedCells.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <cmath>

using namespace UiTest;

namespace {

class ProgressAndCells : public UiFixture {};

// Matched with a tolerance of 0, so a blended or slightly different blue already ends a run.
const QColor barBlue(38, 120, 245);

// Columns of the bar's colour in one row.
int blueRun(const QImage& image, int y)
{
    // Counting starts at the left edge and stops at the first other colour, so a bar that began at
    // x = 1 would give 0.
    int run = 0;
    while (run < image.width() && pixelNear(image, run, y, barBlue, 0))
        ++run;
    return run;
}

TEST_F(ProgressAndCells, BarIsTwoPixelsAlongTheBottom)
{
    // The width is the filled share of the widget, cut down to whole pixels: 33.3 % of 200 is 66.6
    // and gives 66, and 15 in 10..20 is half of 101, 50.5, and gives 50. Values outside the range
    // stop at its ends, so 150 fills all 200 and -5 fills nothing.
    const struct {
        double min, max, value;
        int width, height;
        int expected;
    } cases[] = {
        {0, 100, 0, 200, 10, 0},     {0, 100, 25, 200, 10, 50},   {0, 100, 50, 200, 10, 100},
        {0, 100, 100, 200, 10, 200}, {0, 100, 33.3, 200, 10, 66}, {0, 0, 50, 200, 10, 100}, // 0 means 100
        {10, 20, 15, 101, 4, 50},    {0, 100, 150, 200, 30, 200}, {0, 100, -5, 200, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value << " in " << c.width);
        KavoProgress bar;
        bar.resize(c.width, c.height);
        bar.setMinValue(c.min);
        bar.setMaxValue(c.max);
        bar.setDoubleValue(c.value);
        // The computed width and the painted rows are held to the same number, so neither can
        // drift from the other.
        EXPECT_EQ(bar.barWidth(), c.expected);
        const QImage image = grab(&bar);
        EXPECT_EQ(blueRun(image, c.height - 1), c.expected);
        EXPECT_EQ(blueRun(image, c.height - 2), c.expected);
        // A full bar covers the last column itself, so the transparency check applies to shorter
        // bars only.
        if (c.expected < c.width) { // no track beyond the bar
            EXPECT_EQ(image.pixelColor(c.width - 1, c.height - 1).alpha(), 0);
        }
        // With a height of 10 these are rows 0 to 7, with 4 just rows 0 and 1; the bar must not
        // grow with the widget.
        for (int y = 0; y < c.height - 2; ++y)
            EXPECT_EQ(blueRun(image, y), 0) << "row " << y;
    }
}

TEST_F(ProgressAndCells, RingValueBecomesItsEndAngle)
{
    // The ring keeps an angle instead of the value: 450 - 360 * value / max, so 1 of 100 gives
    // 446.4 and 50 of 200 gives 360. Zero is given as 90 rather than 450. A full ring stops a hair
    // short, at 90.000036, since exactly 90 would be the same as an empty one; values above the
    // maximum end there too.
    const struct {
        double max, value, angle;
    } cases[] = {
        {100, 0, 90},          {100, 1, 446.4},       {100, 50, 270}, {100, 99, 93.6},
        {100, 100, 90.000036}, {100, 150, 90.000036}, {200, 50, 360}, {10, 5, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.max);
        CircularProgressIndicator ring;
        ring.setMaxValue(c.max);
        ring.setDoubleValue(c.value);
        // The tolerance has to stay well below 0.000036, or a full ring would pass for an empty
        // one.
        EXPECT_NEAR(ring.doubleValue(), c.angle, 1e-6);
    }
}

TEST_F(ProgressAndCells, RingFillsClockwiseFromTheTop)
{
    CircularProgressIndicator ring;
    ring.resize(42, 42);
    ring.setColorState(2);
    auto isFilled = [&](const QImage& image, double degreesClockwise) {
        // Mid-ring at the given angle from the top, around the sector's centre (21, 20).
        const double a = degreesClockwise * M_PI / 180;
        // Image y grows downwards, hence the minus before the cosine. At 45 degrees the offset is
        // 18 * 0.707 = 12.7, which probes pixel (34, 7).
        const QColor p =
            image.pixelColor(int(std::lround(21 + 18 * std::sin(a))), int(std::lround(20 - 18 * std::cos(a))));
        // The blue of state 2 is (103, 159, 188), 85 more blue than red, while a grey has the two
        // about equal. The alpha bound rejects transparent pixels.
        return p.blue() - p.red() > 40 && p.alpha() > 200; // the grey ring behind has no blue cast
    };
    // The probes sit in the middle of the quarters, 45 degrees away from where 25, 50 and 75 end,
    // so antialiased edges cannot tip a result.
    const struct {
        double value;
        bool at45, at135, at225, at315;
    } cases[] = {
        {0, false, false, false, false}, {25, true, false, false, false}, {50, true, true, false, false},
        {75, true, true, true, false},   {100, true, true, true, true},   {150, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ring.setDoubleValue(c.value);
        const QImage image = grab(&ring);
        EXPECT_EQ(isFilled(image, 45), c.at45);
        EXPECT_EQ(isFilled(image, 135), c.at135);
        EXPECT_EQ(isFilled(image, 225), c.at225);
        EXPECT_EQ(isFilled(image, 315), c.at315);
    }
}

TEST_F(ProgressAndCells, RingColoursByStateAndHexText)
{
    // Two hex digits per channel and no leading "#": 67, 9f and bc are 103, 159 and 188.
    const QString downloading = "679fbc";
    const QString garbage = "not hex";
    EXPECT_EQ(CircularProgressIndicator::colorWithHexColorString(&downloading, 1.0), QColor(103, 159, 188));
    const QColor none = CircularProgressIndicator::colorWithHexColorString(nullptr, 0.25);
    // QColor::rgb() reports full opacity whatever the alpha is, so this compares the colour alone;
    // the alpha is checked on the next line.
    EXPECT_EQ(none.rgb(), QColor(Qt::black).rgb());
    // QColor keeps alpha in 16 bits, so 0.25 comes back as roughly 0.250004.
    EXPECT_NEAR(none.alphaF(), 0.25, 1e-4);
    EXPECT_EQ(CircularProgressIndicator::colorWithHexColorString(&garbage, 1.0), QColor(0, 0, 0));

    const QColor brown(0x83, 0x73, 0x5a, 128);
    const QColor blue(0x67, 0x9f, 0xbc, 128);
    const QColor red(201, 49, 48, 128);
    const QColor green(70, 177, 35, 128);
    // State 9 is the one that turns on the compact flag: green with it, brown without. State 5
    // shows that compact alone does not make a ring green, and states without a colour of their
    // own fall back to brown.
    const struct {
        int state;
        bool compact;
        QColor expected;
    } cases[] = {
        {2, false, blue},  {14, true, blue},  {8, false, red},  {9, true, green},
        {9, false, brown}, {0, false, brown}, {5, true, brown}, {11, false, brown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.compact ? " compact" : ""));
        CircularProgressIndicator ring;
        ring.setCompact(c.compact);
        ring.setColorState(c.state);
        const QColor actual = ring.progressColor();
        // One step of slack per channel allows for rounding between fractional and 8-bit colours.
        EXPECT_NEAR(actual.red(), c.expected.red(), 1);
        EXPECT_NEAR(actual.green(), c.expected.green(), 1);
        EXPECT_NEAR(actual.blue(), c.expected.blue(), 1);
        EXPECT_NEAR(actual.alpha(), c.expected.alpha(), 1);
    }
}

TEST_F(ProgressAndCells, SettingTheCountDoesNotRunTheEventLoop)
{
    CircularProgressIndicator ring;
    ring.resize(320, 300);
    ring.initBigProgress();
    EXPECT_TRUE(ring.isBig());
    EXPECT_EQ(ring.captionLabel()->text(), Localized::text("AddingTasks"));
    // The label is 180 wide, so x = 70 centres it in 320; its top is at 110 and its lower edge
    // stays 125 above the bottom of the widget.
    EXPECT_EQ(ring.countLabel()->geometry(), QRect(70, 300 - 125 - 65, 180, 65));
    bool ranEarly = false;
    // A zero timer fires as soon as events are processed, so it reveals a setter that pumps the
    // event loop to repaint itself. Code run that way could re-enter the caller halfway through
    // its work.
    QTimer::singleShot(0, &ring, [&] { ranEarly = true; });
    ring.setProgressIntValue(42);
    EXPECT_FALSE(ranEarly); // a pending call must not run inside the setter
    EXPECT_EQ(ring.countLabel()->text(), "42");
    // This is the angle rule seen from the remaining share: 100 - 42 = 58, and 58 * 3.6 + 90 =
    // 298.8, the same as 450 - 42 * 3.6.
    EXPECT_NEAR(ring.doubleValue(), 58 * 3.6 + 90, 1e-9);
    QCoreApplication::processEvents();
    // Shows that the timer was really pending, without which the earlier check would prove
    // nothing.
    EXPECT_TRUE(ranEarly);
}

TEST_F(ProgressAndCells, ButtonTitleSitsLowerInSmallFonts)
{
    const QRect frame(0, 0, 120, 24);
    auto centredTop = [&](const QFont& font) {
        const QSizeF text = QFontMetricsF(font).size(Qt::TextSingleLine, "Download");
        // Rounds down rather than towards zero, which matters once the text is taller than the
        // frame: a height of 25 gives -1.5 and so -2. A height of 15 gives 3.5 and so 3.
        return int(std::floor(frame.y() - 1 + (frame.height() - text.height()) / 2));
    };
    // The last column is how many pixels below the centred position the title must start. The 11.5
    // case sets a point size, after which QFont::pixelSize() returns -1, so a rule that looks at
    // pixels alone would miss it.
    const struct {
        const char* what;
        std::function<void(QFont&)> size;
        int lower;
    } cases[] = {
        {"12 px", [](QFont& f) { f.setPixelSize(12); }, 0},   {"13 px", [](QFont& f) { f.setPixelSize(13); }, 0},
        {"11.5", [](QFont& f) { f.setPointSizeF(11.5); }, 1}, {"11 px", [](QFont& f) { f.setPixelSize(11); }, 1},
        {"10 px", [](QFont& f) { f.setPixelSize(10); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFont font = QApplication::font();
        c.size(font);
        const QRect title = KavoButtonCell::titleRect(font, frame, "Download");
        EXPECT_EQ(title.top() - centredTop(font), c.lower);
        // Whole-pixel rectangles of odd and even width cannot share an exact centre, hence the
        // slack of 1.
        EXPECT_NEAR(title.center().x(), frame.center().x(), 1);
    }
    // Without a font of its own the cell uses the bold 12-px system font.
    KavoButtonCell button("Start");
    EXPECT_TRUE(button.titleFont().bold());
    EXPECT_EQ(button.titleFont().pixelSize(), 12);
    QFont set = button.font();
    set.setPixelSize(10);
    button.setFont(set);
    EXPECT_EQ(button.titleFont().pixelSize(), 10);
}

TEST_F(ProgressAndCells, ButtonCellPaintsThePressedImages)
{
    // The inner lambda copies the colour because it runs after the outer one has returned and its
    // parameter is gone.
    auto solid = [](QColor c) { return [c](QPainter& p, const QSizeF& s) { p.fillRect(QRectF(QPointF(), s), c); }; };
    ImageStore::registerPainter("cell-L", QSize(4, 24), solid(Qt::red));
    ImageStore::registerPainter("cell-C", QSize(1, 24), solid(Qt::green));
    ImageStore::registerPainter("cell-R", QSize(4, 24), solid(Qt::blue));
    ImageStore::registerPainter("cell-alt", QSize(4, 24), solid(Qt::yellow));
    KavoButtonCell button;
    button.resize(80, 24);
    button.leftImgName = "cell-L";
    button.centerImgName = "cell-C";
    button.rightImgName = "cell-R";
    // One name serves all three parts, so a pressed button must be yellow wherever it is probed.
    button.leftImgNameAlt = button.centerImgNameAlt = button.rightImgNameAlt = "cell-alt";
    // The end images are 4 wide, so in a button of 80 they cover columns 0 to 3 and 76 to 79; x =
    // 1 and x = 78 fall inside them.
    EXPECT_TRUE(pixelNear(grab(&button), 1, 12, Qt::red, 0));
    EXPECT_TRUE(pixelNear(grab(&button), 78, 12, Qt::blue, 0));
    button.setDown(true);
    EXPECT_TRUE(pixelNear(grab(&button), 1, 12, Qt::yellow, 0));
    // The middle lies far outside the 4-pixel ends, so the pressed centre image has to be spread
    // across the gap to reach it.
    EXPECT_TRUE(pixelNear(grab(&button), 40, 1, Qt::yellow, 0));
}

// A table of two file rows with the check cell.
struct FileTable {
    // The view owns neither its model nor its delegate, so all three live here as members. They
    // are destroyed in reverse order, which keeps the model alive until the view is gone.
    QStandardItemModel model;
    QTableView view;
    KavoFileCheckCell cell;

    FileTable()
    {
        for (const char* name : {"a.zip", "b.iso"}) {
            auto* item = new QStandardItem(name);
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            item->setEditable(true);
            model.appendRow(item);
        }
        view.setModel(&model);
        view.setItemDelegate(&cell);
        // A second click and the edit key are enabled on purpose: the view would open an editor on
        // them by itself, so the steps that expect none show that the cell turns them down.
        view.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed);
        view.resize(300, 150);
        view.setColumnWidth(0, 250);
    }

    QPoint boxCentre(int row)
    {
        // The option is filled by hand with what checkBoxRect() is given here. visualRect() is in
        // viewport coordinates, so the resulting point can be clicked on the viewport directly.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = view.visualRect(model.index(row, 0));
        option.widget = &view;
        return cell.checkBoxRect(option, model.index(row, 0)).center();
    }
    // In a column 250 wide this lands near x = 164, away from the check box.
    QPoint titlePoint(int row) { return view.visualRect(model.index(row, 0)).center() + QPoint(40, 0); }
    // An editor is a child somewhere below the view, and findChild() searches all levels, so an
    // open line edit is found wherever it was placed.
    bool editing() { return view.indexWidget(model.index(0, 0)) || view.findChild<QLineEdit*>(); }
};

TEST_F(ProgressAndCells, FileCheckCellTogglesOnItsBoxAndEditsOnADoubleClick)
{
    FileTable table;
    ASSERT_TRUE(showActive(&table.view));
    QWidget* viewport = table.view.viewport();
    // The steps build on each other: the first click selects the row that the second click and F2
    // need, and the two box clicks undo one another. The double click comes last because its
    // editor stays open.
    const struct {
        const char* what;
        std::function<void()> act;
        Qt::CheckState state;
        bool editing;
    } steps[] = {
        {"click on the title", [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, table.titlePoint(0)); },
         Qt::Unchecked, false},
        {"second click on the selected title",
         [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, table.titlePoint(0)); }, Qt::Unchecked, false},
        {"F2", [&] { QTest::keyClick(viewport, Qt::Key_F2); }, Qt::Unchecked, false},
        {"click on the box", [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, table.boxCentre(0)); }, Qt::Checked,
         false},
        {"again on the box", [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, table.boxCentre(0)); },
         Qt::Unchecked, false},
        {"double click on the title", [&] { QTest::mouseDClick(viewport, Qt::LeftButton, {}, table.titlePoint(0)); },
         Qt::Unchecked, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(table.model.item(0)->checkState(), step.state);
        EXPECT_EQ(table.editing(), step.editing);
    }
    // The second row is never clicked, so a change here would mean that a toggle reached the wrong
    // index.
    EXPECT_EQ(table.model.item(1)->checkState(), Qt::Unchecked);
}

TEST_F(ProgressAndCells, FileCheckCellTitleTurnsWhite)
{
    KavoFileCheckCell cell;
    cell.textColor = QColor(80, 20, 20);
    EXPECT_EQ(cell.titleColor(false), QColor(80, 20, 20));
    EXPECT_EQ(cell.titleColor(true), QColor(Qt::white));
    // The cell already exists when the theme switches, so its colour must be worked out at the
    // call. Dark mode also overrides the cell's own textColor.
    setDark(true);
    EXPECT_EQ(cell.titleColor(false), QColor(Qt::white));
}

TEST_F(ProgressAndCells, ShadowStaysWithItsOwnText)
{
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QFont font = QApplication::font();
    font.setPixelSize(20);
    {
        QPainter painter(&image);
        // Blue differs from the black handed to drawInterior(), so a text pen left behind on the
        // painter would show in the check below.
        painter.setPen(Qt::blue);
        const QFont before = painter.font();
        KavoShadowCell::drawInterior(painter, QRect(0, 0, 100, 30), "Kavo", font, Qt::black,
                                     Qt::AlignLeft | Qt::AlignTop);
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        EXPECT_EQ(painter.font(), before);
        EXPECT_EQ(painter.transform(), QTransform());
        // Drawn later in the same pass: a plain bar with nothing under it.
        painter.fillRect(QRect(120, 10, 60, 10), Qt::red);
    }
    // The red bar covers rows 10 to 19, so a shadow still active on the painter would darken the
    // white just beneath it.
    for (int y = 20; y < 30; ++y)
        EXPECT_EQ(image.pixelColor(150, y), QColor(Qt::white)) << "row " << y;
    // The text's own shadow shows under its glyphs.
    bool shaded = false;
    // The search stays inside the rectangle given to drawInterior(); the red bar starts further
    // right, at x = 120.
    for (int y = 0; y < 30 && !shaded; ++y)
        for (int x = 0; x < 100 && !shaded; ++x) {
            const QColor p = image.pixelColor(x, y);
            shaded = p.red() > 120 && p.red() < 245 && p.red() == p.blue();
        }
    EXPECT_TRUE(shaded);
}

} // namespace
