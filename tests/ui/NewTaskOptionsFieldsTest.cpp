// The dialog's options on their own: the connections a count selects, the start types it takes, and the
// clearing between openings.
#include "UI/Intake/NewTaskOptionsFields.h"

#include "support/ui/UiFixture.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

// The fields sit in a plain form, so what they hold and whether they are enabled is checked
// without the dialog or a task.
class NewTaskOptionsFieldsTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        auto* form = new QFormLayout(&window);
        form->addRow(options.refererLabel(), options.refererField());
        form->addRow(options.threadsList(), options.startTypeList());
        form->addRow(options.descrField());
    }

    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    // Declared before the options, so the window is still there when they are destroyed.
    QWidget window;
    NewTaskOptionsFields options;
};

TEST_F(NewTaskOptionsFieldsTest, ACountSelectsItsConnectionsWithinTheListAndNoneSelectsTwo)
{
    EXPECT_EQ(options.getThreadCount(), 2);
    // Counts of 1 to 10 select themselves, larger ones stop at the list's last entry, so 11 and 64
    // both give 10, and zero or a negative count falls back to 2.
    const struct {
        int count;
        int connections;
    } cases[] = {{1, 1}, {5, 5}, {10, 10}, {11, 10}, {64, 10}, {0, 2}, {-3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Seven is no row's answer, so a count that was simply ignored would show as 7 and fail.
        options.setThreadsCountNumber(7);
        options.setThreadsCountNumber(c.count);
        EXPECT_EQ(options.getThreadCount(), c.connections);
    }
}

TEST_F(NewTaskOptionsFieldsTest, AStartTypeOutsideTheListLeavesTheChoice)
{
    EXPECT_EQ(options.startType(), 1);
    // The rows build on each other: 3 and -1 are outside the list and keep the 2 chosen by the row
    // before them. The last row shows that a valid index is still taken after refused ones.
    const struct {
        int index;
        int chosen;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {-1, 2}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        options.setStartType(c.index);
        EXPECT_EQ(options.startType(), c.chosen);
    }
}

TEST_F(NewTaskOptionsFieldsTest, ClearingEmptiesTheTextsAndEnablesEveryOptionAtItsDefault)
{
    // Everything is first moved off its default and checked there, so that clearing has something
    // to undo.
    options.setReferrer("http://from.example/page");
    options.setDescription("notes");
    options.setThreadsCountNumber(6);
    options.setStartType(2);
    options.setRunOptionsEnabled(false);
    options.setReferrerEnabled(false);
    EXPECT_EQ(options.referrer(), "http://from.example/page");
    EXPECT_EQ(options.description(), "notes");
    // One switch covers both lists, the other the referrer's field together with its label.
    EXPECT_FALSE(options.threadsList()->isEnabled());
    EXPECT_FALSE(options.startTypeList()->isEnabled());
    EXPECT_FALSE(options.refererField()->isEnabled());
    EXPECT_FALSE(options.refererLabel()->isEnabled());

    options.clear();
    EXPECT_EQ(options.referrer(), "");
    EXPECT_EQ(options.description(), "");
    EXPECT_EQ(options.getThreadCount(), 2);
    EXPECT_EQ(options.startType(), 1);
    // Clearing also lifts the two disabled states set above; the class name in the message helps
    // to tell which control stayed disabled.
    for (QWidget* control : std::initializer_list<QWidget*>{options.threadsList(), options.startTypeList(),
                                                            options.refererField(), options.refererLabel()})
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
}

} // namespace
