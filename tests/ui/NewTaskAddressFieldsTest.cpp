// The dialog's address and name on their own: the address as shown, the name line following what is typed,
// and the mark of a name the user typed, set after a pause.
#include "UI/Intake/NewTaskAddressFields.h"
#include "App/Intake/TaskUrl.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/TextFields.h"

#include "support/ui/UiFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

class NewTaskAddressFieldsTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        auto* column = new QVBoxLayout(&window);
        column->addWidget(address.urlController()->view());
        column->addWidget(address.renameField());
        column->addWidget(address.nameField());
        QObject::connect(&address, &NewTaskAddressFields::typed, &address, &NewTaskAddressFields::showProposedName);
    }

    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    QWidget window;
    NewTaskAddressFields address{&window};
};

// The field shows a readable form of the address; left as shown, the address goes exactly as it was given, and
// edited, it still names the address it read as (only blanks and text beyond ASCII were decoded for reading).
TEST_F(NewTaskAddressFieldsTest, AnAddressShowsReadableAndGoesAsGivenOrAsEdited)
{
    ASSERT_TRUE(UiTest::showActive(&window));
    const struct {
        const char* url;
        QString shown;
        std::string sent;
    } cases[] = {
        {"http://a.example/song%20one.mp3", "http://a.example/song one.mp3", "http://a.example/song%20one.mp3"},
        {"http://a.example/%FF.bin", "http://a.example/%FF.bin", "http://a.example/%FF.bin"},
        {"a.example/dir/", "a.example/dir/", "http://a.example/dir/"},
        {"http://a.example/q%3Fx%2541.bin?sig=Ab%2Bcd%2Fef%3D", "http://a.example/q%3Fx%2541.bin?sig=Ab%2Bcd%2Fef%3D",
         "http://a.example/q%3Fx%2541.bin?sig=Ab%2Bcd%2Fef%3D"},
        {"http://a.example/caf%C3%A9.bin#part", QString::fromUtf8("http://a.example/caf\u00e9.bin#part"),
         "http://a.example/caf%C3%A9.bin#part"},
        {"http://a.example/a%41.bin", "http://a.example/aA.bin", "http://a.example/a%41.bin"},
        {"http://ann:pa%2Fss%40x@a.example/d.bin", "http://ann:pa%2Fss%40x@a.example/d.bin",
         "http://ann:pa%2Fss%40x@a.example/d.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        address.setURL(c.url);
        EXPECT_EQ(address.urlController()->getText(), c.shown);
        EXPECT_EQ(address.getUrl(), c.sent);
        address.proposeRename();
        EXPECT_EQ(address.renameField()->text().toStdString(), address.getFileNameFromUrl());

        address.urlController()->textField()->end(false);
        QTest::keyClicks(address.urlController()->textField(), "&v=1");
        EXPECT_EQ(TaskUrl::storedText(address.getUrl()), TaskUrl::storedText(c.sent + "&v=1"));
    }
}

TEST_F(NewTaskAddressFieldsTest, TheNameLineFollowsTheTypedAddressAndName)
{
    ASSERT_TRUE(UiTest::showActive(&window));
    address.urlController()->setFocus();
    QTest::keyClicks(address.urlController()->textField(), "files.example/a.zip");
    EXPECT_EQ(address.nameField()->text(), "a.zip");
    QTest::keyClicks(address.renameField(), "b.zip");
    EXPECT_EQ(address.nameField()->text(), "b.zip");
    address.urlController()->textField()->clear();
    QTest::keyClicks(address.urlController()->textField(), " ");
    EXPECT_TRUE(address.nameField()->text().isEmpty());
}

TEST_F(NewTaskAddressFieldsTest, ATypedNameIsMarkedAfterAPauseAndUnmarkedWhenItIsTheProposedOneAgain)
{
    address.setURL("http://a.example/f.zip");
    address.proposeRename();
    QTest::keyClicks(address.renameField(), "x");
    EXPECT_FALSE(address.isRenameFileNameChanged());
    ASSERT_TRUE(UiTest::waitUntil([this] { return address.isRenameFileNameChanged(); }, 10000));
    QTest::keyClick(address.renameField(), Qt::Key_Backspace);
    ASSERT_TRUE(UiTest::waitUntil([this] { return !address.isRenameFileNameChanged(); }, 10000));
}

} // namespace
