// Shows every control of the UI kit in its states, light and dark, on a real X screen, grabs each from the
// screen and writes <Class>-<state>.png into the folder given as the only argument, for a person to look at.
// A few pixel checks run on the grabs; any failure makes the exit status non-zero.

#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/KavoBottomBarView.h"
#include "UI/Controls/KavoPathPopUpButton.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/LinkControls.h"
#include "UI/Controls/ProgressViews.h"
#include "UI/Controls/RVCompactWindow.h"
#include "UI/Controls/RVCustomView.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/Controls/SkinnedCells.h"
#include "UI/Controls/TextFields.h"
#include "UI/Controls/TitleBarButton.h"

#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// A widget painted by a function, for images and backgrounds that belong to no widget of their own.
class Painted : public QWidget {
public:
    // Takes its size at once, because take lays out its host window around the size the control
    // already has.
    Painted(QSize size, std::function<void(QPainter&, QWidget*)> paint) : _paint(std::move(paint)) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is filled beforehand: where the function does not paint, the background of the
        // host window shows through.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, this);
    }

private:
    // Called at each repaint, long after the code that built the widget has returned, so it must
    // hold copies of what it needs and not references to locals.
    std::function<void(QPainter&, QWidget*)> _paint;
};

// A recipe for one picture and not the widget itself: take calls make when the palette is already
// set, so one Shot serves for both looks with a new control each time. The name becomes part of
// the file name, so two shots with the same name would overwrite each other's PNG.
struct Shot {
    using Check = std::function<QString(const QImage&)>;
    // In the initializers the names in parentheses are the parameters, which hide the members of
    // the same name. Most shots give only a name and a maker, and so are taken active and
    // unchecked.
    Shot(QString name, std::function<QWidget*()> make, bool active = true, Check check = {})
        : name(std::move(name)), make(std::move(make)), active(active), check(std::move(check))
    {
    }

    QString name; // <Class>-<state>
    // Must return a new heap widget that already has its size; take hands it to the host window,
    // which deletes it.
    std::function<QWidget*()> make;
    bool active; // the host window is the active one
    Check check; // an empty answer passes
};

// Builds the control in a host window of its own, brings about the wanted activation, grabs the
// control and checks the grab. A step that fails is counted and the shot goes on, so there is
// still a picture to look at and one shot can add several failures. The other window must already
// be shown.
void take(const Shot& shot, bool dark, const QString& folder, QWidget& other)
{
    // Set before make runs, so that a control that reads colours while it is built gets those of
    // the right look.
    qApp->setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
    const QString name = shot.name + (dark ? "-dark" : "-light");
    QWidget host;
    host.setWindowTitle(name);
    host.setAutoFillBackground(true);
    QWidget* control = shot.make();
    // From here the host owns the control and deletes it when the function returns.
    control->setParent(&host);
    control->move(16, 16);
    control->show();
    // Leaves 16 pixels on each side: a 420 by 37 title bar gets a host of 452 by 69.
    host.resize(control->size() + QSize(32, 32));
    host.move(40, 40);
    host.show();
    // Comes before the activation, since a window that is not yet on the screen cannot be counted
    // on to take the focus.
    Screenshots::waitUntilShown(host, name);
    // For an inactive look the focus has to go somewhere, so the second window takes it instead of
    // the host merely not asking for it.
    QWidget& toActivate = shot.active ? host : other;
    toActivate.raise();
    toActivate.activateWindow();
    if (!TestSupport::runLoopUntil([&] { return toActivate.isActiveWindow(); }, std::chrono::seconds(2)))
        Screenshots::fail(name, "could not make the wanted window active");
    // The other window may just have been raised; this puts the host back on top without giving it
    // the focus, so that nothing of the program covers the control in the grab.
    host.raise();
    // Time for the repaint that follows the change of activation and stacking.
    TestSupport::runLoopFor(std::chrono::milliseconds(120));
    // Tells which window has the focus when a shot comes out with the wrong active look; any value
    // of the variable turns it on.
    if (qEnvironmentVariableIsSet("KAVO_SHOT_DEBUG"))
        std::fprintf(stderr, "%s: host active %d, app state %d, focus window %p\n", qPrintable(name),
                     host.isActiveWindow(), int(QGuiApplication::applicationState()),
                     (void*)QGuiApplication::focusWindow());
    // Grabs the control without the margin of the host, so pixel (0, 0) of the image is the
    // control's own corner and the checks can use widget coordinates, given a screen with one
    // device pixel per unit.
    const QImage image = Screenshots::grabFromScreen(*control);
    Screenshots::save(image, folder, name);
    // Runs after the save, so the PNG of a failed check is there to be looked at.
    if (shot.check)
        if (const QString why = shot.check(image); !why.isEmpty())
            Screenshots::fail(name, why);
}

// Compares the three channels one by one and gives an empty string when all are near enough: with
// 66 expected and a tolerance of 2, 64 to 68 pass, and a tolerance of 0 asks for the exact value.
// The point must lie inside the image.
QString greyAt(const QImage& image, int x, int y, int expected, int tolerance)
{
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - expected) > tolerance || std::abs(c.green() - expected) > tolerance ||
        std::abs(c.blue() - expected) > tolerance)
        return QString("pixel (%1, %2) is (%3, %4, %5), expected grey %6")
            .arg(x)
            .arg(y)
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(expected);
    return {};
}

// The function is copied into the maker, because the maker runs after this call has returned, once
// for each look.
Shot titleBar(const QString& state, bool active, std::function<void(KavoTitleBarView*)> adjust = {})
{
    return Shot{"KavoTitleBarView-" + state,
                [adjust] {
                    auto* bar = new KavoTitleBarView;
                    bar->resize(420, 37);
                    // Has to come before adjust, which reaches for the close, minimize and zoom
                    // buttons.
                    bar->createButtonsWithGroudId("shot");
                    bar->updateButtons();
                    bar->setTitleValue("Kavo");
                    // Calling an empty std::function throws, and most plain bars pass none. It
                    // runs last, so what it sets is not overwritten by the common setup.
                    if (adjust)
                        adjust(bar);
                    return bar;
                },
                active};
}

// The greys of the bar: top row, the row above the line, the line, in the middle of the bar.
std::function<QString(const QImage&)> titleBarGreys(bool dark, bool active)
{
    // An active bar shades from top to bottom, 232 to 211 in light and 66 to 53 in dark, while an
    // inactive one is flat at 246 or 45. The line below depends on the look alone.
    const int top = dark ? (active ? 66 : 45) : (active ? 232 : 246);
    const int bottom = dark ? (active ? 53 : 45) : (active ? 211 : 246);
    const int line = dark ? 70 : 183;
    return [=](const QImage& image) {
        // The column lies inside the 420 wide bar. With its height of 37 the rows read are 0, 35
        // and 36; the line must match exactly, the two others within 2.
        const int x = 300, h = image.height();
        // All three points are read before the loop starts, but only the first complaint is
        // reported.
        for (const QString& why :
             {greyAt(image, x, 0, top, 2), greyAt(image, x, h - 2, bottom, 2), greyAt(image, x, h - 1, line, 0)})
            if (!why.isEmpty())
                return why;
        // Spelled out because the return type of the lambda is deduced, which an empty pair of
        // braces would not allow.
        return QString();
    };
}

// The check counts the blue pixels in each row of the grab, so it finds a bar of the wrong length
// as well as one in the wrong rows.
Shot progressShot(int value)
{
    return Shot{QString("KavoProgress-%1").arg(value),
                [value] {
                    auto* bar = new KavoProgress;
                    bar->resize(200, 12);
                    bar->setDoubleValue(value);
                    return bar;
                },
                true,
                [value](const QImage& image) {
                    // The 200 is the width given above and has to change with it. A value of 25
                    // gives 50 pixels, and a fraction would be cut off, not rounded.
                    const int expected = int(std::trunc(value * 200.0 / 100));
                    // Compared for equality, so a blended pixel at the end of the bar does not
                    // count as blue.
                    const QColor blue(38, 120, 245);
                    for (int y = 0; y < image.height(); ++y) {
                        int count = 0;
                        for (int x = 0; x < image.width(); ++x)
                            count += image.pixelColor(x, y) == blue;
                        // The bar fills the two lowest rows only: of the 12 rows, 10 and 11 must
                        // hold the full count and rows 0 to 9 none.
                        const int wanted = y >= image.height() - 2 ? expected : 0;
                        if (count != wanted)
                            return QString("row %1 holds %2 bar pixels, expected %3").arg(y).arg(count).arg(wanted);
                    }
                    return QString();
                }};
}

// The task state is passed on only as the source of the colour; the value decides the filled part.
// All arguments are captured by copy, as the ring is built later.
Shot ringShot(const QString& state, double value, int taskState, bool compact)
{
    return Shot{"CircularProgressIndicator-" + state, [=] {
                    auto* ring = new CircularProgressIndicator;
                    ring->resize(42, 42);
                    ring->setCompact(compact);
                    ring->setColorState(taskState);
                    ring->setDoubleValue(value);
                    return ring;
                }};
}

// The function runs after the resize, so a shot can replace the common 240 by 140, as the
// three-part one does.
Shot customView(const QString& state, std::function<void(RVCustomView*)> set)
{
    return Shot{"RVCustomView-" + state, [set] {
                    auto* view = new RVCustomView;
                    view->resize(240, 140);
                    set(view);
                    return view;
                }};
}

// Hands back the widget it was given, so that a maker can create, size and return a control in one
// expression.
QWidget* framed(QWidget* control, QSize size)
{
    control->resize(size);
    return control;
}

// Every named image on one sheet, twice its size, with its name under it.
QWidget* artworkSheet()
{
    // Static because the paint function below uses it without capturing it, and paints after this
    // call has returned.
    static const QStringList names = {"close",
                                      "close-rollover",
                                      "close-pressed",
                                      "minimize",
                                      "minimize-rollover",
                                      "minimize-pressed",
                                      "zoom",
                                      "zoom-rollover",
                                      "zoom-pressed",
                                      "disable",
                                      "UrlAdd",
                                      "UrlAddPress",
                                      "UrlBack",
                                      "UrlBackPress",
                                      "TaskStart",
                                      "TaskStartPress",
                                      "TaskPause",
                                      "TaskPausePress",
                                      "TaskFail",
                                      "CompactBtnStart",
                                      "CompactBtnPause",
                                      "up",
                                      "down",
                                      "speed1",
                                      "speed2",
                                      "speed3",
                                      "Download",
                                      "Upload",
                                      "searchGlass",
                                      "searchCancel",
                                      "folder",
                                      "Uninstaller",
                                      "round",
                                      "kavoicon",
                                      "tag1-01",
                                      "tag2-01",
                                      "tag-round-01",
                                      "bgGrid",
                                      "line-blue",
                                      "bg-main"};
    // Each row takes eight names, at x 10 to 745, since the ninth would start at 850 and pass the
    // right edge. The 40 names therefore fill five rows, the last starting at y 490; one more name
    // would start a row at 610 and need a taller sheet.
    return new Painted(QSize(880, 620), [](QPainter& p, QWidget*) {
        // A fixed background under fixed black labels, so the sheet does not follow the palette
        // and the names can be read in both looks.
        p.fillRect(QRect(0, 0, 880, 620), QColor(233, 236, 240));
        int x = 10, y = 10;
        for (const QString& name : names) {
            const QSize natural = ImageStore::naturalSize(name);
            // An image wider than 64 is shrunk to that width and any other is doubled: 128 wide
            // becomes 64, 20 wide becomes 40. The height follows by the same factor.
            const qreal scale = natural.width() > 64 ? 64.0 / natural.width() : 2.0;
            const QSizeF size = QSizeF(natural) * scale;
            // Tested before drawing, with 100 pixels as the room a cell needs, so a cell that does
            // not fit moves to the next row whole.
            if (x + 100 > 880) {
                x = 10;
                y += 120;
            }
            // Centred in a cell 96 wide: an image drawn 40 wide starts 28 pixels in.
            ImageStore::drawImage(p, QRectF(QPointF(x + (96 - size.width()) / 2, y), size), name);
            p.setPen(Qt::black);
            p.drawText(QRect(x, y + 92, 96, 16), Qt::AlignCenter, name);
            x += 105;
        }
    });
}

// The three-part images laid across a wide frame.
QWidget* threePartSheet()
{
    const struct {
        const char *l, *c, *r;
        int h;
    } rows[] = {{"UrlBGLeft", "UrlBGCenter", "UrlBGRight", 24},
                {"url-add-L", "url-add-C", "url-add-R", 24},
                {"descr-L", "descr-C", "descr-R", 60},
                {"btn-L", "btn-C", "btn-R", 24},
                {"btn-pressed-L", "btn-pressed-C", "btn-pressed-R", 24},
                {"TaskBGLeft", "TaskBGCenter", "TaskBGRight", 48},
                {"TaskBGSelectedLeft", "TaskBGSelectedCenter", "TaskBGSelectedRight", 48},
                {"itmExpL", "itmExpC", "itmExpR", 40},
                {"tag1-01", "tag1-02", "tag1-02", 20},
                {"tag2-01", "tag2-02", "tag2-02", 20},
                {"tag-round-01", "tag-round-02", "tag-round-03", 16},
                {"Container", "Container", "Container", 34}};
    // The table is copied into the function because the local array is gone by the time the widget
    // paints. The strings are literals, so their pointers stay valid.
    return new Painted(QSize(320, 470), [rows](QPainter& p, QWidget*) {
        p.fillRect(QRect(0, 0, 320, 470), QColor(233, 236, 240));
        int y = 8;
        for (const auto& row : rows) {
            // This entry is one whole image and not three parts, so it is drawn once at 128 by 34
            // and the repeated names only fill the fields. The conversion to QString makes the
            // comparison one of text and not of addresses.
            if (QString(row.l) == "Container")
                ImageStore::drawImage(p, QRectF(8, y, 128, 34), "Container");
            else
                ImageStore::drawThreePartImage(p, QRectF(8, y, 300, row.h), row.l, row.c, row.r);
            y += row.h + 8;
        }
    });
}

// Only the recipes are made here; no widget exists until take calls a maker. Whatever a maker
// captures must be a copy, because the locals and loop variables of this function are gone by
// then.
std::vector<Shot> shots()
{
    std::vector<Shot> list;
    list.push_back(titleBar("active", true));
    list.push_back(titleBar("inactive", false));
    // The rollover is set by hand on all three buttons, so the look does not depend on where the
    // mouse is.
    list.push_back(titleBar("rollover", true, [](KavoTitleBarView* bar) {
        for (TitleBarButton* b : {bar->btnClose(), bar->btnMinimize(), bar->btnZoom()})
            b->setGroupRollover(true);
    }));
    list.push_back(titleBar("pressed", true, [](KavoTitleBarView* bar) {
        for (TitleBarButton* b : {bar->btnClose(), bar->btnMinimize(), bar->btnZoom()})
            b->setGroupRollover(true);
        // Shows the pressed look without a click, so no action of the button runs.
        bar->btnClose()->setDown(true);
    }));
    list.push_back(titleBar("disabled-buttons", true, [](KavoTitleBarView* bar) {
        bar->btnMinimize()->setEnabled(false);
        bar->btnZoom()->setEnabled(false);
        // Called again because titleBar made its own call before the buttons were disabled.
        bar->updateButtons();
    }));
    // Built directly, since titleBar fixes the size at 420 by 37.
    list.push_back(Shot{"KavoTitleBarView-small", [] {
                            auto* bar = new KavoTitleBarView;
                            bar->resize(320, 23);
                            bar->createButtonsWithGroudId("small");
                            bar->updateButtons();
                            bar->setTitleValue("Passwords");
                            return bar;
                        }});
    for (bool active : {true, false})
        list.push_back(Shot{QString("KavoBottomBarView-") + (active ? "active" : "inactive"),
                            [] {
                                return framed(new KavoBottomBarView, {420, 30});
                            },
                            active});
    list.push_back(Shot{"RVCompactView", [] { return framed(new RVCompactView, {300, 80}); }});
    list.push_back(Shot{"KavoMainView", [] { return framed(new KavoMainView, {200, 60}); }});
    list.push_back(Shot{"KavoRoundedCornerView", [] { return framed(new KavoRoundedCornerView, {200, 60}); }});
    list.push_back(Shot{"KavoUrlAndSearchView", [] { return framed(new KavoUrlAndSearchView, {400, 30}); }});
    // Changes nothing, so this is the view as it is constructed.
    list.push_back(customView("overlay", [](RVCustomView*) {}));
    list.push_back(customView("overlay-lifted-child", [](RVCustomView* v) {
        v->shadowForSubview = true;
        // Made as a child of the view, so it is shown and deleted along with it.
        auto* child = new KavoRoundedCornerView(v);
        child->setGeometry(50, 30, 140, 80);
    }));
    list.push_back(customView("tiled", [](RVCustomView* v) { v->OverlayBG = false; }));
    list.push_back(customView("bottom-strip", [](RVCustomView* v) { v->isClearBG = true; }));
    list.push_back(customView("three-part", [](RVCustomView* v) {
        // Replaces the common height with 48, the height at which the sheet of three-part images
        // draws the same trio.
        v->resize(240, 48);
        v->lBg = "TaskBGLeft";
        v->cBg = "TaskBGCenter";
        v->rBg = "TaskBGRight";
    }));
    for (bool big : {false, true})
        list.push_back(Shot{QString("RVTextFieldBg-") + (big ? "big" : "small"), [big] {
                                auto* bg = new RVTextFieldBg;
                                bg->setIsBig(big);
                                return framed(bg, {300, big ? 60 : 24});
                            }});
    list.push_back(Shot{"RVSubViewTask", [] { return framed(new RVSubViewTask, {300, 40}); }});
    for (bool selected : {false, true})
        list.push_back(Shot{QString("RVMainViewTask-") + (selected ? "selected" : "plain"), [selected] {
                                return new Painted(QSize(300, 48), [selected](QPainter& p, QWidget* w) {
                                    // The row is never shown: a local one is made at each repaint,
                                    // takes the size of the painted widget and lends only its
                                    // background.
                                    RVMainViewTask row;
                                    row.resize(w->size());
                                    row.setIsSelected(selected);
                                    row.drawBackground(p);
                                });
                            }});
    list.push_back(Shot{"KavoTextField", [] {
                            auto* f = new KavoTextField;
                            f->setText("70000");
                            return framed(f, {160, 24});
                        }});
    list.push_back(Shot{"KavoNumberTextField", [] {
                            auto* f = new KavoNumberTextField;
                            f->setText("16");
                            return framed(f, {80, 24});
                        }});
    list.push_back(Shot{"KavoUrlTextField", [] {
                            auto* f = new KavoUrlTextField;
                            f->setPlaceholderText("Paste a link here");
                            return framed(f, {300, 24});
                        }});
    for (const char* text : {"", "report.pdf"})
        list.push_back(Shot{QString("RVSearchField-") + (*text ? "text" : "empty"), [text] {
                                auto* f = new RVSearchField;
                                f->setText(text);
                                f->setPlaceholderText("Search");
                                return framed(f, {220, 24});
                            }});
    const struct {
        const char* state;
        bool open, progress;
    } textViews[] = {{"plain", false, false}, {"open-button", true, false}, {"progress", false, true}};
    for (const auto& tv : textViews)
        list.push_back(Shot{QString("RVTextView-") + tv.state, [tv] {
                                auto* controller = new KavoTextViewController;
                                // The controller is not the widget that is returned, so it is made
                                // a child of its own view; deleting the view with the host then
                                // deletes the controller too.
                                controller->setParent(controller->view());
                                controller->setCapt("URL or path");
                                controller->setText("https://example.com/files/archive-2026.tar.gz");
                                controller->showBtnOpen(tv.open);
                                controller->showProgress(tv.progress);
                                return framed(controller->view(), {360, 24});
                            }});
    list.push_back(Shot{"KavoPathPopUpButton", [] { return framed(new KavoPathPopUpButton, {220, 26}); }});
    list.push_back(Shot{"RVButton", [] {
                            auto* b = new RVButton;
                            b->setText("Go");
                            return framed(b, {40, 40});
                        }});
    for (bool underlined : {false, true})
        list.push_back(Shot{QString("RVButtonTextField-") + (underlined ? "underlined" : "plain"), [underlined] {
                                auto* link = new RVButtonTextField("Show stored logins");
                                // Starts from the link's own font, so the two pictures differ in
                                // the underline alone.
                                QFont f = link->font();
                                f.setUnderline(underlined);
                                link->setLinkFont(f);
                                return framed(link, {180, 20});
                            }});
    // The check in progressShot expects 0, 50, 100 and 200 blue pixels in a bar row for these.
    for (int v : {0, 25, 50, 100})
        list.push_back(progressShot(v));
    list.push_back(ringShot("0", 0, 2, false));
    list.push_back(ringShot("25-downloading", 25, 2, false));
    list.push_back(ringShot("60-failed", 60, 8, false));
    // The same value and state as the next ring, so the pair shows what the compact setting
    // changes.
    list.push_back(ringShot("100-finished-compact", 100, 9, true));
    list.push_back(ringShot("100-finished", 100, 9, false));
    // Built directly because ringShot fixes the size at 42 by 42 and sets its value by another
    // method. The big form is set up before the colour and the value are given.
    list.push_back(Shot{"CircularProgressIndicator-big-60", [] {
                            auto* ring = new CircularProgressIndicator;
                            ring->resize(330, 330);
                            ring->initBigProgress();
                            ring->setColorState(2);
                            ring->setProgressIntValue(60);
                            return ring;
                        }});
    for (bool pressed : {false, true}) {
        const QString state = pressed ? "pressed" : "normal";
        list.push_back(Shot{"KavoButtonCell-" + state, [pressed] {
                                auto* b = new KavoButtonCell("Download");
                                b->leftImgName = "btn-L";
                                b->centerImgName = "btn-C";
                                b->rightImgName = "btn-R";
                                // The second set of names is for the pressed look, so both shots
                                // can share one setup and differ only in setDown.
                                b->leftImgNameAlt = "btn-pressed-L";
                                b->centerImgNameAlt = "btn-pressed-C";
                                b->rightImgNameAlt = "btn-pressed-R";
                                b->textColor = QColor(40, 40, 40);
                                b->setDown(pressed);
                                return framed(b, {120, 24});
                            }});
        list.push_back(Shot{"KButtonCell-" + state, [pressed] {
                                auto* b = new KButtonCell("Start");
                                // Differs from the normal title, so the picture shows which of the
                                // two titles is drawn while pressed.
                                b->alternateTitle = "Starting";
                                b->setDown(pressed);
                                return framed(b, {120, 30});
                            }});
        list.push_back(Shot{"KavoPopupCell-" + state, [pressed] {
                                auto* b = new KavoPopupCell("All tasks");
                                // The same words as the title, so any difference between the two
                                // pictures comes from the drawing and not from the text.
                                b->alternateTitle = "All tasks";
                                b->setDown(pressed);
                                return framed(b, {120, 22});
                            }});
    }
    list.push_back(Shot{"KavoFileCheckCell-table", [] {
                            auto* view = new QTableView;
                            // A view does not own its model or its delegates, so the model and
                            // both delegates are given the view as parent and go with it.
                            auto* model = new QStandardItemModel(view);
                            const struct {
                                const char* name;
                                bool checked;
                            } files[] = {{"archive.zip", true}, {"readme.txt", false}, {"image.iso", true}};
                            for (const auto& f : files) {
                                auto* item = new QStandardItem(QIcon(ImageStore::named("TaskFail", {16, 16})), f.name);
                                item->setCheckable(true);
                                item->setCheckState(f.checked ? Qt::Checked : Qt::Unchecked);
                                auto* text = new QStandardItem("12.4 MB");
                                // The model takes over both items; the first carries the check box
                                // and icon, the second only text.
                                model->appendRow({item, text});
                            }
                            // Must come before the column width and the selection, which need the
                            // columns and rows of the model.
                            view->setModel(model);
                            view->setItemDelegateForColumn(0, new KavoFileCheckCell(view));
                            view->setItemDelegateForColumn(1, new KavoFileTextCell(view));
                            view->setColumnWidth(0, 200);
                            // Selects the unchecked file, so the table shows a selected row
                            // between two checked ones.
                            view->selectRow(1);
                            return framed(view, {340, 120});
                        }});
    list.push_back(Shot{"KavoShadowCell", [] {
                            auto* label = new KavoShadowCell("Adding tasks");
                            QFont f = label->font();
                            f.setPixelSize(18);
                            label->setFont(f);
                            return framed(label, {160, 30});
                        }});
    list.push_back(Shot{"ImageStore-artwork", [] { return artworkSheet(); }});
    list.push_back(Shot{"ImageStore-three-part", [] { return threePartSheet(); }});
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);

    // Lives through the whole run, because take needs it on the screen for each inactive shot. At
    // (900, 700) it lies below the largest host, which reaches from y 40 to 692.
    QWidget other; // the window that is active while a shot shows an inactive one
    other.setWindowTitle("other");
    other.resize(120, 60);
    other.move(900, 700);
    other.show();

    int taken = 0;
    for (const Shot& shot : shots()) {
        for (bool dark : {false, true}) {
            // A copy, because the expected greys depend on the look, which the Shot in the list
            // does not know.
            Shot s = shot;
            // Title-bar greys are checked on their own shots.
            if (s.name == "KavoTitleBarView-active" || s.name == "KavoTitleBarView-inactive")
                s.check = titleBarGreys(dark, s.active);
            take(s, dark, *folder, other);
            ++taken;
        }
    }
    const int failures = Screenshots::failures();
    std::printf("%d screenshots in %s\n", taken, qPrintable(*folder));
    // Failures are counted by check and not by shot, so they can outnumber the pictures; the
    // minimum keeps the passed count from going below zero. With 5 taken and 7 failures it prints
    // 0 passed, 7 failed.
    std::printf("%d passed, %d failed\n", taken - std::min(taken, failures), failures);
    return Screenshots::exitStatus();
}
