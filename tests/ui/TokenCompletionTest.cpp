#include "support/ui/UiFixture.h"

#include "UI/Controls/RVTokenField.h"
#include "UI/Intake/NewTaskTags.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>

using namespace UiTest;

namespace {

class TokenCompletionTest : public UiFixture {};

// The field as the new-download dialog sets it up: the tag names complete, and the tag rules filter what is added.
TEST_F(TokenCompletionTest, TypedTagCompletesAndDuplicatesAreFiltered)
{
    const QStringList tags{"Documents", "música", "Music", "Work"};
    QWidget window;
    auto* field = new RVTokenField(&window);
    field->resize(300, 22);
    std::vector<std::tuple<QStringList, QStringList, int>> asked;
    field->setCompletionSource([&](const QString& typed) { return NewTaskTags::completions(tags, typed); });
    field->setShouldAddTokens([&](const QStringList& current, const QStringList& proposed, int index) {
        asked.emplace_back(current, proposed, index);
        return NewTaskTags::tokensToAdd(current, proposed, index, field->tag());
    });
    ASSERT_TRUE(showActive(&window));
    field->setFocus();

    QTest::keyClicks(field, "mus");
    auto* completer = field->findChild<QCompleter*>();
    ASSERT_TRUE(completer);
    QAbstractItemView* popup = completer->popup();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    ASSERT_EQ(popup->model()->rowCount(), 2);
    EXPECT_EQ(popup->model()->index(1, 0).data().toString(), "Music");

    popup->setCurrentIndex(popup->model()->index(1, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(field->value(), QStringList{"Music"});
    EXPECT_EQ(field->text(), "");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_tuple(QStringList{}, QStringList{"Music"}, 0));

    // Typed again, and twice a new one in one paste: the hook lets one of each through.
    QTest::keyClicks(field, "Music,");
    EXPECT_FALSE(popup->isVisible());
    field->insert("Work,Work,");
    EXPECT_EQ(field->value(), (QStringList{"Music", "Work"}));
    EXPECT_EQ(asked.back(), std::make_tuple(QStringList{"Music"}, QStringList{"Work", "Work"}, 1));

    // Nothing the tag names begin with: no pop-up.
    QTest::keyClicks(field, "zz");
    EXPECT_FALSE(popup->isVisible());

    // Set by the dialog (tag not 0), tags go in as given.
    field->setValue({});
    field->setTag(1);
    field->insert("Work,Work,");
    EXPECT_EQ(field->value(), (QStringList{"Work", "Work"}));
}

TEST_F(TokenCompletionTest, NoSourceNoPopUp)
{
    QWidget window;
    auto* field = new RVTokenField(&window);
    field->resize(300, 22);
    ASSERT_TRUE(showActive(&window));
    field->setFocus();
    QTest::keyClicks(field, "mus,");
    EXPECT_EQ(field->findChild<QCompleter*>(), nullptr);
    EXPECT_EQ(field->value(), QStringList{"mus"});
}

} // namespace
