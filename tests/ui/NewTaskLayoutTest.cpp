// The dialog's heights on their own: the table's 85 px coming and going with the box, the top edge staying, and
// the table shown only once the window is tall enough for it.
#include "UI/Intake/NewTaskLayout.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Intake/NewTaskCredentialBox.h"

#include "support/ui/UiFixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace {

// A bare window holds the box, the cookie button and the table in one column, so the heights can
// be checked without the rest of the dialog.
class NewTaskLayoutTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        auto* column = new QVBoxLayout(&window);
        // Without this the column would force its own minimum height on the window and could stand
        // in the way of the heights the layout sets.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        column->addWidget(credentials.autorizeBox());
        column->addWidget(credentials.selCookieButton());
        column->addWidget(credentials.authList());
        credentials.showControls(false);
        window.setGeometry(100, 100, 520, 385);
        // Connected last, so nothing done while setting up can move the window off the 385 px the
        // tests count from.
        QObject::connect(&credentials, &NewTaskCredentialBox::boxChanged, &layout, &NewTaskLayout::resizeFrame);
    }

    bool tableShown() const
    {
        return credentials.authList()->isVisible() && credentials.selCookieButton()->isVisible();
    }

    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    // Order matters: the credentials take the window and the layout takes both, so they are built
    // in this order and destroyed in reverse.
    KavoCustomWindow window;
    NewTaskCredentialBox credentials{NewTaskCredentialBox::Seams{}, window};
    NewTaskLayout layout{window, credentials};
};

TEST_F(NewTaskLayoutTest, TheBoxGrowsAndShrinksTheWindowAtOnceWhileHiddenKeepingTheTopEdge)
{
    // With the box on, 385 + 85 = 470; off again, 470 - 85 = 385. The second step starts from the
    // first one's result.
    const struct {
        const char* name;
        bool on;
        int height;
    } steps[] = {{"on", true, 470}, {"off", false, 385}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        credentials.autorizeBox()->click();
        EXPECT_EQ(credentials.getUseAuthorization(), step.on);
        EXPECT_EQ(window.height(), step.height);
        EXPECT_EQ(window.geometry().top(), 100);
    }
}

TEST_F(NewTaskLayoutTest, WhileShownTheTableAppearsOnlyOnceTheWindowHasGrown)
{
    ASSERT_TRUE(UiTest::showActive(&window));
    // From here the height is reached over time, so the test polls for it instead of reading it
    // right after the click.
    layout.setNeedAnimation(true);
    // Read back after showing, since a window manager may place the window elsewhere than at 100.
    const int top = window.geometry().top();
    credentials.autorizeBox()->click();
    EXPECT_FALSE(tableShown());
    ASSERT_TRUE(UiTest::waitUntil([this] { return window.height() == 470 && tableShown(); }, 5000));
    EXPECT_EQ(window.geometry().top(), top);

    // Shrinking hides it at once.
    credentials.autorizeBox()->click();
    EXPECT_FALSE(tableShown());
    ASSERT_TRUE(UiTest::waitUntil([this] { return window.height() == 385; }, 5000));
    EXPECT_EQ(window.geometry().top(), top);
}

TEST_F(NewTaskLayoutTest, TheUrlAndEditLayoutsShowTheTableWithTheBox)
{
    // The edit layout is 10 px taller than the URL one, with the table (480 and 470) or without it
    // (395 and 385). In the second row the window is already lower than 385 and switching leaves
    // it at 350.
    const struct {
        const char* name;
        bool on;
        int from;
        int url;
        int edit;
    } cases[] = {
        {"off, from the edit layout", false, 395, 385, 395},
        {"off, already a URL layout's", false, 350, 350, 395},
        {"on, from the edit layout", true, 480, 470, 480},
    };
    ASSERT_TRUE(UiTest::showActive(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        credentials.setUseAuthorization(c.on);
        // Set after the box, so each row starts at its own height whatever the box did to the
        // window.
        window.resize(520, c.from);
        layout.switchTaskType();
        EXPECT_EQ(window.height(), c.url);
        EXPECT_EQ(tableShown(), c.on && c.url != c.from);
        layout.resizeForEdit();
        EXPECT_EQ(window.height(), c.edit);
        EXPECT_EQ(tableShown(), c.on);
    }
}

} // namespace
