/*
 * Checks the pieces that the windows share: images drawn by name, colours that follow the palette,
 * text with placeholders, the routing of standard actions, saved window frames, the list of
 * windows and the real alert box. Drawing is judged by painting into a transparent canvas and
 * reading pixels back, and routing by responders that record what reaches them. Painters, action
 * handlers and window entries are registered with static functions and so outlive a single call;
 * tests use image names of their own and take local handlers back before these go out of scope.
 * The stored frames likewise pass through the standard user defaults.
 */
#include "support/ui/UiFixture.h"

#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/ActionRouter.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/ColorWithWindowsValues.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/WindowsMenu.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace UiTest;

namespace {

// Adds nothing to the fixture; it only gives the tests here a group name of their own.
class SharedLayers : public UiFixture {};

// The fill is needed: QImage leaves new pixels uninitialised, and the tests compare whole canvases
// and expect untouched pixels to be transparent.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A missing name must be harmless in each way of drawing, since a window asks by name and has no
// other check before it paints.
TEST_F(SharedLayers, UnknownImageIsNullAndDrawsNothing)
{
    EXPECT_TRUE(ImageStore::named("no-such-image").isNull());
    EXPECT_FALSE(ImageStore::naturalSize("no-such-image").isValid());
    QImage image = canvas(40, 20);
    {
        // The inner block ends the painter before the image is read, so that all drawing has
        // reached the pixels. The other drawing tests do the same.
        QPainter p(&image);
        ImageStore::drawImage(p, QRectF(0, 0, 40, 20), "no-such-image");
        ImageStore::drawThreePartImage(p, QRectF(0, 0, 40, 20), "no-such-L", "no-such-C", "no-such-R");
        ImageStore::drawTiled(p, QRectF(0, 0, 40, 20), "no-such-image");
    }
    // Compared with a fresh canvas, so a single pixel touched by one of the three calls would
    // show.
    EXPECT_EQ(image, canvas(40, 20));
}

TEST_F(SharedLayers, ImagesRenderAtTheDevicePixelRatio)
{
    // Our artwork is compiled in: the close button at its natural size, and twice as many pixels at ratio 2.
    const QPixmap close = ImageStore::named("close");
    ASSERT_FALSE(close.isNull());
    EXPECT_EQ(close.deviceIndependentSize(), QSizeF(16, 16));
    // The size is given in logical units: 16 by 16 at ratio 2 makes 32 by 32 real pixels. The
    // pixmap carries the ratio with it, so it still covers 16 by 16 when painted.
    const QPixmap sharp = ImageStore::named("close", QSize(16, 16), 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // Aliases show the artwork of the name they stand for.
    EXPECT_EQ(ImageStore::naturalSize("taskSC"), ImageStore::naturalSize("TaskBGSelectedCenter"));
}

// Every image the windows name has artwork of ours behind it.
TEST_F(SharedLayers, EveryNamedImageHasArtwork)
{
    // Kept by hand: an image name that a window starts to use is covered only once it is added
    // here. Names differ in case and separators, and must be written just as they are asked for.
    const char* const names[] = {"close",
                                 "close-pressed",
                                 "close-rollover",
                                 "minimize",
                                 "minimize-pressed",
                                 "minimize-rollover",
                                 "zoom",
                                 "zoom-pressed",
                                 "zoom-rollover",
                                 "disable",
                                 "UrlAdd",
                                 "UrlAddPress",
                                 "UrlBack",
                                 "UrlBackPress",
                                 "UrlBGLeft",
                                 "UrlBGCenter",
                                 "UrlBGRight",
                                 "TaskStart",
                                 "TaskStartPress",
                                 "TaskPause",
                                 "TaskPausePress",
                                 "TaskFail",
                                 "TaskBGLeft",
                                 "TaskBGCenter",
                                 "TaskBGRight",
                                 "TaskBGSelectedLeft",
                                 "TaskBGSelectedCenter",
                                 "TaskBGSelectedRight",
                                 "taskL",
                                 "taskC",
                                 "taskR",
                                 "taskSL",
                                 "taskSC",
                                 "taskSR",
                                 "itmExpL",
                                 "itmExpC",
                                 "itmExpR",
                                 "tag1-01",
                                 "tag1-02",
                                 "tag2-01",
                                 "tag2-02",
                                 "tag-round-01",
                                 "tag-round-02",
                                 "tag-round-03",
                                 "up",
                                 "down",
                                 "CompactBtnStart",
                                 "CompactBtnPause",
                                 "round",
                                 "roundBig",
                                 "speed1",
                                 "speed2",
                                 "speed3",
                                 "bgGrid",
                                 "line-blue",
                                 "kavoicon",
                                 "Container",
                                 "Download",
                                 "Upload",
                                 "bg-main",
                                 "bg-bottom",
                                 "url-add-L",
                                 "url-add-C",
                                 "url-add-R",
                                 "descr-L",
                                 "descr-C",
                                 "descr-R",
                                 "Uninstaller",
                                 "btn-L",
                                 "btn-C",
                                 "btn-R",
                                 "btn-pressed-L",
                                 "btn-pressed-C",
                                 "btn-pressed-R",
                                 "folder",
                                 "searchGlass",
                                 "searchCancel"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QPixmap image = ImageStore::named(name);
        ASSERT_FALSE(image.isNull());
        // Not blank: some pixel of it is painted.
        const QImage pixels = image.toImage();
        // Both loops test this flag, so the search ends at the first pixel that is not fully
        // transparent; a blank image is read to its last pixel.
        bool painted = false;
        for (int y = 0; y < pixels.height() && !painted; ++y)
            for (int x = 0; x < pixels.width() && !painted; ++x)
                painted = pixels.pixelColor(x, y).alpha() > 0;
        EXPECT_TRUE(painted);
    }
}

// The caps keep their natural width and the centre takes what is left: with 30 to fill and caps of
// 3 and 5, the centre's single pixel is stretched to 22.
TEST_F(SharedLayers, ThreePartImageKeepsCapsAndStretchesTheCentre)
{
    // The colour is captured by value, as the painter is called long after the parameter it came
    // from has gone.
    auto solid = [](QColor c) { return [c](QPainter& p, const QSizeF& s) { p.fillRect(QRectF(QPointF(), s), c); }; };
    // The caps differ in width, 3 and 5, so that swapping them or using one width for both would
    // move a border that the probes watch.
    ImageStore::registerPainter("test-L", QSize(3, 10), solid(Qt::red));
    ImageStore::registerPainter("test-C", QSize(1, 10), solid(Qt::green));
    ImageStore::registerPainter("test-R", QSize(5, 10), solid(Qt::blue));
    // The target is 8 high and the images 10, so the height has to follow the target as well; that
    // is why the first and the last row are both probed.
    QImage image = canvas(30, 8);
    {
        QPainter p(&image);
        ImageStore::drawThreePartImage(p, QRectF(0, 0, 30, 8), "test-L", "test-C", "test-R");
    }
    // Each probe sits on one side of a border: the left cap covers 0 to 2, the centre 3 to 24 and
    // the right cap 25 to 29. No tolerance is given, so a blended edge would fail.
    const struct {
        int x;
        QColor color;
    } probes[] = {{0, Qt::red}, {2, Qt::red}, {3, Qt::green}, {24, Qt::green}, {25, Qt::blue}, {29, Qt::blue}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.x);
        EXPECT_TRUE(pixelNear(image, probe.x, 0, probe.color, 0));
        EXPECT_TRUE(pixelNear(image, probe.x, 7, probe.color, 0));
    }
}

TEST_F(SharedLayers, TiledImageRepeatsFromTheCorner)
{
    // A white tile with one black pixel in its top left corner, so the place where each repetition
    // begins can be read from the image.
    ImageStore::registerPainter("test-tile", QSize(4, 4), [](QPainter& p, const QSizeF&) {
        p.fillRect(QRectF(0, 0, 4, 4), Qt::white);
        p.fillRect(QRectF(0, 0, 1, 1), Qt::black);
    });
    QImage image = canvas(10, 10);
    {
        QPainter p(&image);
        // Starts at 1, 1 rather than at the origin, to show that the tiles are counted from the
        // corner of the rectangle and not from that of the canvas.
        ImageStore::drawTiled(p, QRectF(1, 1, 9, 9), "test-tile");
    }
    // Lies outside the rectangle and must stay unpainted.
    EXPECT_TRUE(pixelNear(image, 0, 0, Qt::transparent, 0));
    // Tiles of 4 starting at 1 have their corners at 1, 5 and 9. The last has only one pixel left
    // on the canvas and is cut off there.
    for (int at : {1, 5, 9}) {
        SCOPED_TRACE(at);
        EXPECT_TRUE(pixelNear(image, at, at, Qt::black, 0));
        // The neighbour to the right must be white. At 9 there is none within the 10 pixels, so
        // the one to the left, at 8, is read instead; it is the last column of the tile before.
        EXPECT_TRUE(pixelNear(image, at + 1 < 10 ? at + 1 : at - 1, at, Qt::white, 0));
    }
}

// Each colour is asked for again after the switch, since the functions must answer for the palette
// in force at the call and not for the one they first saw.
TEST_F(SharedLayers, AppearanceFollowsThePalette)
{
    EXPECT_FALSE(Appearance::isDark());
    EXPECT_EQ(ColorWithWindowsValues::windowBackgroundColor(), QColor(233, 236, 240));
    EXPECT_EQ(ColorWithWindowsValues::lblColor(), QColor(0, 0, 0, 128));
    setDark(true);
    EXPECT_TRUE(Appearance::isDark());
    EXPECT_EQ(ColorWithWindowsValues::windowBackgroundColor(), ColorWithWindowsValues::WindowBackground);
    // The label colour turns from black to white but keeps its alpha of 128, so it stays half
    // transparent on either background.
    EXPECT_EQ(ColorWithWindowsValues::lblColor(), QColor(255, 255, 255, 128));
    // Any dark window colour counts, not only ours.
    QPalette other = Appearance::lightPalette();
    // Only the window colour is changed and the rest of the light palette is kept, so the window
    // colour alone must decide the answer.
    other.setColor(QPalette::Window, QColor(30, 60, 30));
    application().setPalette(other);
    EXPECT_TRUE(Appearance::isDark());
}

TEST_F(SharedLayers, FormatFillsPlaceholdersByPosition)
{
    // Only %@ and %i take an argument, in order, and %% gives one percent sign. The text is read
    // once: the argument "%@ %i %1 %%" comes out unchanged because what was filled in is not
    // scanned again. With one argument for three placeholders, "%@ %@ %@" gives "a" followed by
    // the two spaces between them.
    const struct {
        const char* format;
        QStringList arguments;
        const char* expected;
    } cases[] = {
        {"%@: %@", {"Folder", "/tmp/x"}, "Folder: /tmp/x"},
        {"%i of %i", {"3", "7"}, "3 of 7"},
        {"%@ %@ %@", {"a"}, "a  "}, // missing arguments leave the placeholders empty
        {"no placeholder", {"extra", "more"}, "no placeholder"},
        {"%@", {"%@ %i %1 %%"}, "%@ %i %1 %%"}, // outside text is never read as a format
        {"100%% of %@", {"x"}, "100% of x"},
        {"%d %s %", {"a"}, "%d %s %"}, // other conversions are plain text
        {"", {"a"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Localized::format(c.format, c.arguments), QString(c.expected));
    }
    // A key without a translation comes back as itself, so a missing text shows up in the window
    // as its key and not as a blank.
    EXPECT_EQ(Localized::text("no key like this"), "no key like this");
    EXPECT_EQ(Localized::text("msgDONTHavePermission"),
              QString::fromStdString(Platform::localizedStringForKey("msgDONTHavePermission")));
    // Needed beside the comparison above, which would also hold if both sides merely gave the key
    // back.
    EXPECT_NE(Localized::text("msgDONTHavePermission"), "msgDONTHavePermission");
}

// A responder that records what reached it.
class Recorder : public ActionResponder {
public:
    // Takes the actions it answers to. The enabled flag is one answer for all of them and is asked
    // for in validation, not when an action is performed.
    explicit Recorder(std::vector<StandardAction> handles, bool enabled = true)
        : _handles(std::move(handles)), _enabled(enabled)
    {
    }
    bool respondsToAction(StandardAction a) const override
    {
        // A plain search of the list: an action that is not listed is declined, and the router has
        // to go on to the next responder.
        return std::find(_handles.begin(), _handles.end(), a) != _handles.end();
    }
    void performAction(StandardAction a, QObject*) override { performed.push_back(a); }
    bool validateAction(StandardAction) const override { return _enabled; }
    // Public, so that a test can read it and clear it between cases.
    std::vector<StandardAction> performed;

private:
    std::vector<StandardAction> _handles;
    bool _enabled;
};

// A widget that is a responder too, so it takes its place in the chain by being a parent of the
// focused widget. A bare Recorder has no such place and must be handed to the router.
class RecordingWidget : public QWidget, public Recorder {
public:
    RecordingWidget(std::vector<StandardAction> handles, QWidget* parent = nullptr)
        : QWidget(parent), Recorder(std::move(handles))
    {
    }
};

// The order under test is the focused widget, its parents up to the window, the window's
// controller, then the application. The first that answers to the action gets it, and nobody after
// it does.
TEST_F(SharedLayers, ActionsWalkFromFocusToApplication)
{
    RecordingWidget window({StandardAction::performZoom});
    // The panel belongs to the window, and the field and layout to the panel, so they all go when
    // the window leaves the scope.
    auto* panel = new RecordingWidget({StandardAction::cancel}, &window);
    auto* field = new QLineEdit(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(field);
    // The lists overlap on purpose: zoom is known to the window and its controller, close to the
    // controller and the application, cancel to the panel and the application. Each overlap shows
    // which of the two comes first.
    Recorder controller({StandardAction::performZoom, StandardAction::performClose});
    Recorder application({StandardAction::terminate, StandardAction::performClose, StandardAction::cancel});
    ActionRouter::setWindowController(&window, &controller);
    ActionRouter::setApplicationHandler(&application);
    // The walk begins at the focused widget, so the window must be shown and active before the
    // field can take the focus.
    ASSERT_TRUE(showActive(&window));
    field->setFocus();
    field->setText("hello");

    const struct {
        StandardAction action;
        Recorder* expected; // null: the line edit itself
    } cases[] = {
        {StandardAction::cancel, panel}, // a parent before the window
        {StandardAction::performZoom, &window}, // the window before its controller
        {StandardAction::performClose, &controller}, // the controller before the application
        {StandardAction::terminate, &application},
        {StandardAction::selectAll, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(actionName(c.action));
        // Emptied before each action, so that a count of 1 can only come from the case at hand.
        for (Recorder* r : std::initializer_list<Recorder*>{panel, &window, &controller, &application})
            r->performed.clear();
        EXPECT_TRUE(ActionRouter::sendAction(c.action, nullptr));
        // All four are checked, not just the expected one, so an action that was delivered and
        // then passed on would be noticed. For selectAll none of them may record anything, as the
        // line edit handles it.
        for (Recorder* r : std::initializer_list<Recorder*>{panel, &window, &controller, &application})
            EXPECT_EQ(r->performed.size(), r == c.expected ? 1u : 0u);
    }
    // Left by the selectAll case, which is the last in the table; the cut that follows depends on
    // this selection.
    EXPECT_EQ(field->selectedText(), "hello");
    // Cut takes the selection to the clipboard.
    EXPECT_TRUE(ActionRouter::sendAction(StandardAction::cut, nullptr));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
    // None of the responders lists this action, so the walk reaches its end and the sender is told
    // that nobody took it.
    EXPECT_FALSE(ActionRouter::sendAction(StandardAction::performMiniaturize, nullptr));

    // A menu item is enabled only when the chain has a responder that validates it.
    QMenu menu;
    QAction* close = ActionRouter::createAction(StandardAction::performClose, "Close", &menu);
    QAction* minimize = ActionRouter::createAction(StandardAction::performMiniaturize, "Minimize", &menu);
    menu.addActions({close, minimize});
    // Enabling is worked out at this call from the present focus and chain. The items do not
    // follow later changes by themselves, which is why the test calls it again after each change
    // to the field.
    ActionRouter::validateMenu(&menu);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(minimize->isEnabled());
    // The shortcut comes with the standard action; the test passes only a title.
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    // Nothing can be cut from a field that cannot be edited.
    QAction* cut = ActionRouter::createAction(StandardAction::cut, "Cut", &menu);
    menu.addAction(cut);
    field->setReadOnly(true);
    ActionRouter::validateMenu(&menu);
    EXPECT_FALSE(cut->isEnabled());
    field->setReadOnly(false);
    ActionRouter::validateMenu(&menu);
    EXPECT_TRUE(cut->isEnabled());

    // The router was given the addresses of locals, so both handlers are taken back before these
    // are destroyed; otherwise a later test could send an action to a responder that no longer
    // exists.
    ActionRouter::setApplicationHandler(nullptr);
    ActionRouter::setWindowController(&window, nullptr);
}

TEST_F(SharedLayers, FramesSurviveInTheUserDefaults)
{
    QWidget window;
    window.setGeometry(40, 50, 320, 200);
    FrameAutosave::saveFrame(&window, FrameAutosave::KavoPrefsWindow);
    // The frame is stored as text under the window's name: left, top, width and height, with
    // single spaces between them.
    EXPECT_EQ(Platform::UserDefaults::standardUserDefaults().stringForKey("KavoPrefsWindow"), "40 50 320 200");

    QWidget other;
    // A size unlike the saved one, so that the comparison below can only succeed if the frame was
    // really restored.
    other.setGeometry(0, 0, 10, 10);
    EXPECT_TRUE(FrameAutosave::restoreFrame(&other, FrameAutosave::KavoPrefsWindow));
    // Only the size is compared; where the window ends up is left open.
    EXPECT_EQ(other.geometry().size(), QSize(320, 200));

    // What another program or a damaged file left there never becomes a frame.
    for (const char* stored : {"", "1 2 3", "a b c d", "0 0 -5 10", "0 0 99999999999 10", "1 2 3 4 5"}) {
        SCOPED_TRACE(stored);
        Platform::UserDefaults::standardUserDefaults().setObject(stored, "KavoNewTaskWindow");
        EXPECT_FALSE(FrameAutosave::restoreFrame(&other, FrameAutosave::KavoNewTaskWindow));
        // Still the size restored earlier, so a refused text has left the window as it was.
        EXPECT_EQ(other.geometry().size(), QSize(320, 200));
    }
}

// Entries are kept per window and not per title: adding a window again renames its entry in place.
TEST_F(SharedLayers, WindowsMenuHoldsOneEntryPerWindow)
{
    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    WindowsMenu::addWindowsItem(a.get(), "Kavo");
    WindowsMenu::addWindowsItem(b.get(), "Preferences");
    // The same window as the first call, so two entries remain and the first takes the new title.
    WindowsMenu::addWindowsItem(a.get(), "Kavo TEVU");
    ASSERT_EQ(WindowsMenu::entries().size(), 2);
    EXPECT_EQ(WindowsMenu::entries().at(0).title, "Kavo TEVU");
    // Destroying a window must be enough to drop its entry; otherwise the menu would be built from
    // a pointer to a widget that is gone.
    b.reset();
    ASSERT_EQ(WindowsMenu::entries().size(), 1);
    QMenu menu;
    WindowsMenu::appendItems(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().at(0)->text(), "Kavo TEVU");
    // The other way out of the list, for a window that still exists.
    WindowsMenu::removeWindowsItem(a.get());
    EXPECT_TRUE(WindowsMenu::entries().isEmpty());
}

// The real presenter: buttons answer 1000, 1001, 1002 in order and the suppression box is read back.
TEST_F(SharedLayers, MessageBoxPresenterAnswersByButtonOrder)
{
    QWidget window;
    window.resize(300, 200);
    ASSERT_TRUE(showActive(&window));
    MessageBoxAlertPresenter presenter;
    // The same window and presenter serve three rounds, one for each button, so anything left over
    // from one round would disturb the next.
    for (int pressed = 0; pressed < 3; ++pressed) {
        SCOPED_TRACE(pressed);
        std::optional<AlertAnswer> answer;
        AlertRequest request;
        request.messageText = "Delete the task?";
        // Markup in the text has to appear as typed, as such text can contain names from outside;
        // the plain text format checked below sees to that.
        request.informativeText = "<b>not markup</b>";
        request.buttons = {"Delete", "Cancel", "Keep file"};
        request.showsSuppressionButton = true;
        // Returns before there is an answer. The callback writes to a local of this round by
        // reference, so the round must not end before the answer has arrived.
        presenter.beginSheet(&window, request, [&](AlertAnswer a) { answer = a; });
        // The box is found as a child of the window it was opened on, which holds only while no
        // box of an earlier round is left there.
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Ticked only in the second round, so that the suppression cannot be mistaken for
        // something that follows from the button.
        box->checkBox()->setChecked(pressed == 1);
        QAbstractButton* button = nullptr;
        // Looked up by its text, so the test does not depend on the order in which the box lists
        // or lays out its buttons.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == request.buttons.at(pressed))
                button = b;
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // The answer counts from 1000 in the order of the request: "Delete" gives 1000, "Cancel"
        // 1001 and "Keep file" 1002.
        EXPECT_EQ(answer->response, 1000 + pressed);
        EXPECT_EQ(answer->suppressed, pressed == 1);
        // Carries out deletions that Qt has put off, so that a closed box is gone before the next
        // round searches the window for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
