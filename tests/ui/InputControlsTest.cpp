/*
 * Drives the input controls with key and mouse events, then reads back the text, value, focus or
 * signals that result. Rules that are plain functions are checked through tables of input and
 * expected output, and some of them once more by typing into a field. The folder button's tests
 * have a fixture of their own, which resets the stored recent folders and their maximum, because
 * both outlast a single button. Its choose() queues an answer for the folder panel and triggers
 * the menu's add item, so the path from menu to stored list runs without a person.
 */
#include "support/ui/UiFixture.h"
#include "support/ui/UnwritableFolder.h"

#include "Platform/Folders.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoPathPopUpButton.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/LinkControls.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/TextFields.h"

#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <filesystem>
#include <memory>

using namespace UiTest;
namespace fs = std::filesystem;

namespace {

class InputControls : public UiFixture {};

TEST_F(InputControls, NumberFieldKeepsDigitsWithinItsRange)
{
    // Everything but digits drops out, then the number is bounded: 25000 becomes 10000, and so
    // does one too long for a 64-bit integer. The minus sign goes like any letter, so -5 becomes
    // 5. Text without a digit gives 1, while a typed 0 stays 0 and the leading zeros of 007
    // survive.
    const struct {
        const char* typed;
        const char* result;
    } cases[] = {
        {"12a3", "123"},    {"", "1"},          {"abc", "1"},
        {"25000", "10000"}, {"10000", "10000"}, {"10001", "10000"},
        {"0", "0"},         {"007", "007"},     {"99999999999999999999999", "10000"},
        {" 4 2 ", "42"},    {"-5", "5"},
    };
    KavoNumberTextField field;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(KavoNumberTextField::normalized(c.typed), c.result);
    }
    // As the user types, not only as a function.
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, "1x2");
    EXPECT_EQ(field.text(), "12");
    // The first Backspace leaves 1 and the second would leave nothing, which the field replaces
    // with its fallback 1.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "1");
}

TEST_F(InputControls, TokenFieldEndsTokensAtCommasAndControlCharacters)
{
    // The value counts the open text as a token: after "mp4,avi" only mp4 is closed, yet both are
    // in the value. Blanks around a token and empty tokens are dropped from the value, but blanks
    // still being typed stay in the text. In the third case the escape ends before the s, which is
    // no hexadecimal digit.
    const struct {
        const char* what;
        QString typed;
        QStringList value;
        QString left; // the text still being typed
    } cases[] = {
        {"commas", "mp4,avi", {"mp4", "avi"}, "avi"},
        {"empty tokens and blanks", " x ,, y ,", {"x", "y"}, ""},
        {"control characters", "p\tq\nr\x01s", {"p", "q", "r", "s"}, "s"},
        {"blanks only", "  ", {}, "  "},
    };
    QWidget window;
    auto* field = new RVTokenField(&window);
    field->resize(250, 19);
    ASSERT_TRUE(showActive(&window));
    field->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to clear the open text as well as the tokens, or the avi left by the first case
        // would run into the next insertion.
        field->setValue({});
        field->insert(c.typed); // as typed or pasted: one edit
        EXPECT_EQ(field->value(), c.value);
        EXPECT_EQ(field->text(), c.left);
    }

    // Typed key by key; Return ends the last token before the field tells of it.
    field->setValue({"old"});
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    QStringList valueAtReturn;
    // Reads the value while the signal is being delivered, because a listener acts at that moment
    // and must already find the last token there.
    QObject::connect(field, &QLineEdit::returnPressed, field, [&] { valueAtReturn = field->value(); });
    QTest::keyClicks(field, "mp3,ogg");
    EXPECT_EQ(field->value(), QStringList({"old", "mp3", "ogg"}));
    // The comma closed mp3 without counting as Return.
    EXPECT_EQ(returns.count(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
    EXPECT_EQ(valueAtReturn, QStringList({"old", "mp3", "ogg"}));
    EXPECT_EQ(field->text(), "");
    // Backspace in an empty text takes the last token back.
    QTest::keyClick(field, Qt::Key_Backspace);
    // Since the value includes open text, ogg missing here means that Backspace discards the token
    // and does not turn it back into text to edit.
    EXPECT_EQ(field->value(), QStringList({"old", "mp3"}));

    // The cell's room at the left comes before the tokens.
    field->setValue({});
    field->setDecWidth(20);
    EXPECT_EQ(field->textMargins().left(), 20);
    field->setValue({"abc"});
    // The left margin is what keeps the typed text clear of the tokens, so it must exceed the room
    // of 20 plus the bare width of the token's text.
    EXPECT_GT(field->textMargins().left(), 20 + field->fontMetrics().horizontalAdvance("abc"));
    field->setDecWidth(std::nullopt);
    EXPECT_EQ(field->cell().decWidth, std::nullopt);
    // The token is still there and only the room of 20 is gone. The comparison holds as long as
    // the space the token adds around its text is less than that room.
    EXPECT_LT(field->textMargins().left(), 20 + field->fontMetrics().horizontalAdvance("abc"));
}

TEST_F(InputControls, ZeroShowsAsAnEmptyField)
{
    // A missing value and a stored 0 look the same in the field, so the empty text cannot tell
    // which of them it stands for.
    EXPECT_EQ(KavoZeroTransformer::transformedValue(std::nullopt), "");
    EXPECT_EQ(KavoZeroTransformer::transformedValue(0), "");
    EXPECT_EQ(KavoZeroTransformer::transformedValue(250), "250");
    EXPECT_EQ(KavoZeroTransformer::transformedValue(-3), "-3");
}

TEST_F(InputControls, FieldHoldingABigNumberKeepsTheFocus)
{
    // The limit lies between 65535, which may leave the field, and 65536, which is replaced by 0
    // and holds the focus. The number is read from the front, past leading blanks and up to the
    // first other character, so "70000 KB" counts as 70000. Negative numbers of any listed size
    // and text without a number pass unchanged.
    const struct {
        const char* text;
        bool keeps;
        const char* after;
    } cases[] = {
        {"70000", true, "0"},    {"65536", true, "0"},   {"65535", false, "65535"}, {"-70000", false, "-70000"},
        {"70000 KB", true, "0"}, {"  99999", true, "0"}, {"abc", false, "abc"},     {"", false, ""},
    };
    QWidget window;
    auto* field = new KavoTextField(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    ASSERT_TRUE(showActive(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        field->setFocus();
        // The Tab below proves something only if the field really had the focus, so the case stops
        // here otherwise.
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        field->setText(c.text);
        QTest::keyClick(field, Qt::Key_Tab);
        // Lets pending events run, so that a focus change made after the key event itself is seen
        // by the checks.
        QTest::qWait(20);
        EXPECT_EQ(field->hasFocus(), c.keeps);
        EXPECT_EQ(other->hasFocus(), !c.keeps);
        EXPECT_EQ(field->text(), c.after);
    }
}

TEST_F(InputControls, FormatterAcceptsOnlyItsCharacters)
{
    // With withoutSymbols set, letters, digits, hyphen, at sign and full stop pass, while a blank,
    // an underscore and a letter outside ASCII do not. With neither flag set there is no
    // restriction, and the empty text is acceptable too.
    const struct {
        bool onlyNumbers, withoutSymbols;
        const char* text;
        bool accepted;
    } cases[] = {
        {true, false, "8080", true},
        {true, false, "80a", false},
        {true, false, "8 0", false},
        {true, true, "user@x", false}, // digits only wins
        {false, true, "user-1@mail.example", true},
        {false, true, "a b", false},
        {false, true, "a_b", false},
        {false, true, "ü", false},
        {false, false, "a_b c!", true},
        {false, false, "", true},
    };
    RVFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        formatter.isOnlyNumbers = c.onlyNumbers;
        formatter.isWOSymbols = c.withoutSymbols;
        // The table holds UTF-8 bytes; decoding them makes the ü one character, so it is judged as
        // a letter and not as two stray bytes.
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        // Intermediate counts as refused here, yet a QLineEdit would let such text stand. That is
        // why typing into a real field is checked as well.
        EXPECT_EQ(formatter.validate(text, pos) == QValidator::Acceptable, c.accepted);
    }
    // In a field, a refused character is never typed in.
    QLineEdit field;
    // The last case left both flags off, so setting this one is enough. The field does not take
    // ownership of its validator; the formatter is declared earlier and so outlives it.
    formatter.isOnlyNumbers = true;
    field.setValidator(&formatter);
    QTest::keyClicks(&field, "12a3");
    EXPECT_EQ(field.text(), "123");
}

TEST_F(InputControls, TextIsReadAsAUrl)
{
    // Text without a scheme is read as http. A blank in its raw form refuses the text with or
    // without a scheme, and so does a percent sign not followed by two hexadecimal digits.
    const struct {
        const char* text;
        const char* url; // null: no URL
    } cases[] = {
        {"example.com/files/a.zip", "http://example.com/files/a.zip"},
        {"ftp://ftp.example.org/pub/x.iso", "ftp://ftp.example.org/pub/x.iso"},
        {"https://example.com/a%20b", "https://example.com/a%20b"}, // an escaped space is no reason to refuse
        {"https://example.com/%C3%BC.zip", "https://example.com/%C3%BC.zip"},
        {"example.com/a%20b", "http://example.com/a%20b"}, // escapes kept as typed
        {"http://example.com/a b", nullptr},
        {"a b", nullptr},
        {"%zz", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = KavoTextViewController::urlFromText(c.text);
        // Ends the test when a URL is present but none was expected, or the other way round, so
        // c.url is never null in the comparison below.
        ASSERT_EQ(url.has_value(), c.url != nullptr);
        if (url) {
            // The default form of toString() would show %C3%BC as ü and hide whether the escapes
            // were kept.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.url);
        }
    }
}

TEST_F(InputControls, ReturnInTheUrlViewRunsTheEndAction)
{
    QWidget window;
    KavoTextViewController controller(&window);
    controller.view()->resize(300, 24);
    int ended = 0;
    controller.setText("example.com");
    QTest::keyClick(controller.textField(), Qt::Key_Return); // no one listening yet: nothing, and no crash
    QObject::connect(&controller, &KavoTextViewController::ended, [&] { ++ended; });
    QTest::keyClick(controller.textField(), Qt::Key_Return);
    QTest::keyClick(controller.textField(), Qt::Key_Enter);
    // The first Return came before the connection, so two remain: the main Return key and the
    // keypad's Enter, which have different key codes.
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(controller.getUrl(), QUrl("http://example.com"));

    controller.setEditable(false);
    // Typing must change nothing now, although setText() further down still works on the view that
    // is not editable.
    QTest::keyClicks(controller.textField(), "x");
    EXPECT_EQ(controller.getText(), "example.com");
    controller.showProgress(true);
    // Showing progress sets aside a room of 20 in the text cell together with the spinner, and
    // hiding it has to give the room back.
    EXPECT_EQ(controller.textField()->cell().decWidth, 20);
    // The window is never shown, so isVisible() would be false in either state; isHidden() tells
    // whether the spinner itself was hidden.
    EXPECT_FALSE(controller.view()->spinner()->isHidden());
    controller.showProgress(false);
    EXPECT_FALSE(controller.textField()->cell().decWidth.has_value());
    EXPECT_TRUE(controller.view()->spinner()->isHidden());
    controller.setText(QString());
    EXPECT_EQ(controller.getText(), "");
}

TEST_F(InputControls, DecWidthKeepsTheRightOfTheFieldFreeOfText)
{
    // The first round shows that the text does reach the right edge when no room is set. Without
    // it, an empty strip in the second round would prove nothing.
    for (bool withRoom : {false, true}) {
        SCOPED_TRACE(withRoom);
        RVTextField field;
        // A frame would draw its own pixels into the strip and be taken for text.
        field.setFrame(false);
        field.resize(160, 24);
        field.setText(QString(60, 'W'));
        // setText() leaves the cursor at the end, which scrolls a long text to its tail. From
        // position 0 the text runs from the left edge across the whole width.
        field.setCursorPosition(0);
        if (withRoom)
            field.setDecWidth(20);
        const QImage image = grab(&field);
        // The background colour is taken from the second row at the right edge, above where the
        // letters are expected. The coordinates rely on one image pixel for each of the field's
        // 160 by 24 pixels.
        const QColor base = image.pixelColor(159, 1);
        bool textInRoom = false;
        // Columns 140 to 159 are the last 20, the same width as the room set above; one pixel of
        // another colour is enough to count as text.
        for (int x = 140; x < 160; ++x)
            for (int y = 0; y < 24; ++y)
                textInRoom |= image.pixelColor(x, y) != base;
        EXPECT_EQ(textInRoom, !withRoom);
    }
}

TEST_F(InputControls, UrlFieldAsksItsDelegateBeforePasting)
{
    struct Delegate : UrlTextFieldDelegate {
        bool answer = false;
        int asked = 0;
        // The comma operator counts the question first and then yields the answer.
        bool isPasteBoardContainsUrls() override { return ++asked, answer; }
    } delegate;
    KavoUrlTextField field;
    field.show();
    QGuiApplication::clipboard()->setText("http://a.example/1\nhttp://b.example/2");
    EXPECT_FALSE(field.isPasteBoardContainsUrls()); // no delegate: NO
    // The field is handed a pointer to a local object, which is declared before the field and
    // therefore outlives it.
    field.setDelegate(&delegate);
    delegate.answer = true;
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), ""); // the delegate took the list
    // The paste command that comes through the action router must ask the delegate just as the
    // keyboard shortcut does.
    ActionRouter::sendAction(StandardAction::paste, nullptr, &field);
    EXPECT_EQ(field.text(), "");
    // When the delegate declines, the ordinary paste takes place and the address lands in the
    // field.
    delegate.answer = false;
    QGuiApplication::clipboard()->setText("http://a.example/1");
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), "http://a.example/1");
    // Two shortcuts and one routed action make three. The direct call at the start came before the
    // delegate was set and is not counted.
    EXPECT_EQ(delegate.asked, 3);
}

TEST_F(InputControls, SearchCancelPostsHideAndStartsNoEditing)
{
    // Cancel has to work in an empty field as well as a filled one, and it leaves the text alone
    // in both.
    for (const char* text : {"", "report"}) {
        SCOPED_TRACE(text);
        QWidget window;
        auto* search = new RVSearchField(&window);
        search->setGeometry(10, 10, 200, 24);
        auto* other = new QLineEdit(&window);
        other->setGeometry(10, 50, 200, 24);
        search->setText(text);
        ASSERT_TRUE(showActive(&window));
        // With the focus elsewhere, a field that took it on the cancel click would be noticed.
        other->setFocus();
        int posted = 0;
        QObject::connect(search, &RVSearchField::cancelPressed, search, [&] { ++posted; });
        // The click goes to the native window and not straight to the field, so Qt finds the
        // widget under the point as it does for a real mouse. Hence the window's coordinates.
        const QPoint cancel = search->mapTo(&window, search->cancelButtonRect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, cancel);
        EXPECT_EQ(posted, 1);
        EXPECT_FALSE(search->hasFocus());
        EXPECT_EQ(search->text(), text);
        // A click on the text itself edits as usual and asks nothing.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, search->mapTo(&window, QPoint(40, 12)));
        EXPECT_TRUE(search->hasFocus());
        EXPECT_EQ(posted, 1);
    }
}

TEST_F(InputControls, RoundButtonTakesClicksInsideItsEllipseOnly)
{
    QWidget window;
    window.resize(100, 100);
    auto* behind = new QPushButton(&window);
    behind->setGeometry(0, 0, 100, 100);
    // Made after the button behind it and with the same parent, so it lies on top where the two
    // overlap.
    auto* round = new RVButton(&window);
    round->setGeometry(20, 20, 40, 40);
    ASSERT_TRUE(showActive(&window));
    QSignalSpy roundClicks(round, &QPushButton::clicked);
    QSignalSpy behindClicks(behind, &QPushButton::clicked);
    // The round button spans 20 to 60 both ways, so its centre is (40,40) and its radius 20. The
    // point (22,22) is 18 off in both directions, and 324 + 324 = 648 exceeds 400, so it is
    // outside although within the square. The point (40,21) is 19 off in one direction only, and
    // 361 is below 400.
    const struct {
        QPoint at; // in the window
        bool onRound;
    } clicks[] = {{{40, 40}, true}, {{22, 22}, false}, {{58, 58}, false},
                  {{40, 21}, true}, {{21, 40}, true},  {{57, 22}, false}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        roundClicks.clear();
        behindClicks.clear();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(roundClicks.count(), c.onRound ? 1 : 0);
        // A click in a corner of the square must reach the button underneath; merely ignoring it
        // would not be enough.
        EXPECT_EQ(behindClicks.count(), c.onRound ? 0 : 1);
    }
}

TEST_F(InputControls, LinkTextUnderlinesAndActsOnRelease)
{
    QWidget window;
    auto* link = new RVButtonTextField("Show stored logins", &window);
    link->setGeometry(10, 10, 150, 20);
    ASSERT_TRUE(showActive(&window));
    QSignalSpy acted(link, &RVButtonTextField::buttonTextAction);
    EXPECT_EQ(link->font().pixelSize(), 13);
    // The underline disappears while the mouse button is held over the link and comes back when
    // the pointer leaves it.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(link->isUnderlined());
    // A move event names no button as its cause but lists the left one as held, which makes it a
    // drag. The link is 150 wide, so x = 200 lies outside.
    QMouseEvent dragOut(QEvent::MouseMove, QPointF(200, 10), link->mapToGlobal(QPointF(200, 10)), Qt::NoButton,
                        Qt::LeftButton, {});
    QCoreApplication::sendEvent(link, &dragOut);
    EXPECT_TRUE(link->isUnderlined());
    QMouseEvent dragIn(QEvent::MouseMove, QPointF(20, 10), link->mapToGlobal(QPointF(20, 10)), Qt::NoButton,
                       Qt::LeftButton, {});
    QCoreApplication::sendEvent(link, &dragIn);
    EXPECT_FALSE(link->isUnderlined());
    // The last move was inside, so this shows that the point of release decides and not the state
    // left by the drag.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(200, 10)); // released outside: no action
    EXPECT_TRUE(link->isUnderlined());
    EXPECT_EQ(acted.count(), 0);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(acted.count(), 1);
}

// Gives each test an empty recent list, a maximum of 10 and four fresh folders to choose from.
class FolderPopUp : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The list is kept in the user defaults and the maximum in a static setting, so an earlier
        // test's values would otherwise carry over.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(KavoPathPopUpButton::recentFoldersKey);
        KavoPathPopUpButton::setMaximumRecentFolders(10);
        root = home() / "folders";
        fs::remove_all(root);
        for (const char* name : {"Movies", "Music", "Books", "Locked"})
            fs::create_directories(root / name);
    }
    void TearDown() override
    {
        KavoPathPopUpButton::setMaximumRecentFolders(10);
        UiFixture::TearDown();
    }

    QString folder(const char* name) const { return QString::fromStdString((root / name).string()); }

    // Reads what was stored rather than what a menu shows, so recording can be checked apart from
    // display.
    static QStringList recent()
    {
        QStringList list;
        for (const Platform::Value& v :
             Platform::UserDefaults::standardUserDefaults().arrayForKey(KavoPathPopUpButton::recentFoldersKey))
            list << QString::fromStdString(v.toString());
        return list;
    }

    // Picks the folder through the panel, as the add item does.
    void choose(KavoPathPopUpButton& button, const QString& path)
    {
        // The answer must be queued before the item is triggered, because the panel takes it from
        // the script. The next line relies on the add item being the last one in the menu.
        fileDialogs.script.push_back(path);
        button.foldersMenu()->actions().last()->trigger();
        // A failed assertion leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return fileDialogs.script.empty(); }));
    }

    fs::path root;
};

TEST_F(FolderPopUp, StartsAtTheDownloadsFolder)
{
    KavoPathPopUpButton button;
    EXPECT_EQ(button.path(), QString::fromStdString(Platform::Folders::downloads().string()));
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
    EXPECT_EQ(button.text(), "Downloads");
    const QList<QAction*> items = button.foldersMenu()->actions();
    ASSERT_EQ(items.size(), 3); // the folder, a separator, the add item
    EXPECT_TRUE(items.at(1)->isSeparator());
    EXPECT_EQ(items.at(2)->text(), Localized::text("menuNewTaskAddFolder"));
    EXPECT_FALSE(items.at(0)->icon().isNull());
    // The tilde is expanded before the path is kept, so path() returns a full path under the home
    // folder.
    button.setPath("~/folders");
    EXPECT_EQ(button.path(), QString::fromStdString((home() / "folders").string()));
}

TEST_F(FolderPopUp, RecentFoldersStayUniqueNewestFirstAndCut)
{
    KavoPathPopUpButton button;
    button.setEnableRecent(true);
    choose(button, folder("Movies"));
    choose(button, folder("Music"));
    choose(button, folder("Movies"));
    // Choosing Movies again moves it to the front instead of adding it a second time.
    EXPECT_EQ(recent(), QStringList({folder("Movies"), folder("Music")}));
    EXPECT_EQ(button.path(), folder("Movies"));
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
    EXPECT_EQ(button.toolTip(), Localized::text("lblNewTaskFolder") + ": " + folder("Movies"));
    // The folder first, a separator, the recent folders, a separator and the add item.
    QStringList titles;
    for (QAction* item : button.foldersMenu()->actions())
        titles << (item->isSeparator() ? "-" : item->text());
    // Movies appears twice on purpose: first as the folder in use, then as the newest of the
    // recent ones.
    EXPECT_EQ(titles, QStringList({"Movies", "-", "Movies", "Music", "-", Localized::text("menuNewTaskAddFolder")}));

    KavoPathPopUpButton::setMaximumRecentFolders(2);
    choose(button, folder("Books"));
    // Books goes in front of Movies and Music, and the maximum of 2 then cuts off Music, the
    // oldest.
    EXPECT_EQ(recent(), QStringList({folder("Books"), folder("Movies")}));
    KavoPathPopUpButton::setMaximumRecentFolders(0);
    choose(button, folder("Music"));
    // A maximum of 0 empties the list at the next choice, including the two entries stored before.
    EXPECT_TRUE(recent().isEmpty());
    EXPECT_EQ(button.path(), folder("Music")); // the choice itself still counts

    // Without recent folders enabled nothing is recorded.
    KavoPathPopUpButton::setMaximumRecentFolders(10);
    KavoPathPopUpButton plain;
    choose(plain, folder("Books"));
    EXPECT_TRUE(recent().isEmpty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(FolderPopUp, UnwritableFolderIsRefusedWithAnAlert)
{
    KavoPathPopUpButton button;
    button.setEnableRecent(true);
    choose(button, folder("Movies"));
    UnwritableFolder locked(root / "Locked");
    // Some users, such as root, can write regardless of the permission bits, and then there would
    // be nothing to refuse.
    if (!locked.ok())
        GTEST_SKIP() << "this file system cannot make a folder unwritable for this user";
    // Moves the selection off the first item, so that its return to index 0 after the refusal can
    // be seen.
    button.selectItemAtIndex(2);
    choose(button, folder("Locked"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    const AlertRequest& alert = alerts.shown.front().request;
    EXPECT_EQ(alert.messageText, Localized::text("msgDONTHavePermission"));
    EXPECT_EQ(alert.informativeText, Localized::textWithArguments("infoDONTHavePermission", {folder("Locked")}));
    EXPECT_EQ(alert.buttons, QStringList({Localized::text("CancelButton")}));
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
    EXPECT_EQ(button.path(), folder("Movies"));
    // The refused folder must not get into the recent list either.
    EXPECT_EQ(recent(), QStringList({folder("Movies")}));

    // A cancelled panel reselects the first item too.
    button.selectItemAtIndex(2);
    button.foldersMenu()->actions().last()->trigger();
    // The panels for Movies and Locked were the first two calls. This third one has no scripted
    // answer and so counts as cancelled; waiting for an empty script would succeed at once.
    ASSERT_TRUE(waitUntil([&] { return fileDialogs.calls.size() == 3; }));
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
}

TEST_F(FolderPopUp, StoredListOfAnotherShapeIsIgnored)
{
    Platform::UserDefaults::standardUserDefaults().setObject(
        Platform::Array{Platform::Value(int64_t(5)), Platform::Value(folder("Books").toStdString()),
                        Platform::Value(Platform::Dictionary{})},
        KavoPathPopUpButton::recentFoldersKey);
    KavoPathPopUpButton button;
    button.setEnableRecent(true);
    QStringList titles;
    for (QAction* item : button.foldersMenu()->actions())
        titles << (item->isSeparator() ? "-" : item->text());
    // The number and the dictionary are skipped one by one, and the string between them still
    // becomes an item.
    EXPECT_EQ(titles, QStringList({"Downloads", "-", "Books", "-", Localized::text("menuNewTaskAddFolder")}));
    Platform::UserDefaults::standardUserDefaults().setObject("not a list", KavoPathPopUpButton::recentFoldersKey);
    // Reads the defaults again, since they changed after the menu was built. With no list to show,
    // the folder, one separator and the add item remain.
    button.buildFoldersMenu();
    EXPECT_EQ(button.foldersMenu()->actions().size(), 3);
}

} // namespace
