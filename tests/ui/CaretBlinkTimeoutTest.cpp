// The text caret stops blinking after the keyboard and mouse were left alone, and blinks again at the next key or
// click, at the desktop's own period.

#include "UI/Controls/CaretBlinkTimeout.h"
#include "support/ui/UiFixture.h"

#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

using namespace UiTest;
using namespace std::chrono_literals;

namespace {

class CaretBlinkTimeoutTest : public UiFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the style hints read next belong to the running
        // application.
        UiFixture::SetUp();
        flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        // The flash time is shared by the whole application, so the desktop's value is kept and a
        // known 1000 ms takes its place for the checks.
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
    }
    void TearDown() override
    {
        // The timeout changes the flash time itself, so it goes before the saved value is put
        // back.
        delete timeout;
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
        UiFixture::TearDown();
    }

    int flashTime = 0;
    CaretBlinkTimeout* timeout = nullptr;
};

TEST_F(CaretBlinkTimeoutTest, TheCaretRestsWhenLeftAloneAndBlinksAgainAtTheNextKeyOrClick)
{
    QLineEdit field;
    ASSERT_TRUE(showActive(&field));
    timeout = new CaretBlinkTimeout(application(), 50ms);
    const struct {
        const char* name;
        std::function<void()> input;
    } inputs[] = {
        {"a key", [&] { QTest::keyClick(&field, Qt::Key_A); }},
        {"a click", [&] { QTest::mouseClick(&field, Qt::LeftButton); }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        // The second round waits here again, because the first input restarted the blinking. The
        // idle time is 50 ms; the 10 s only bounds a failing run.
        ASSERT_TRUE(waitUntil([&] { return !timeout->isBlinking(); }, 10000));
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
        input.input();
        // Checked without waiting: the input itself must restore the period.
        EXPECT_TRUE(timeout->isBlinking());
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 1000);
    }
}

} // namespace
