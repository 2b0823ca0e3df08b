// The dialog's address and name on their own: the address as shown, the name line following what is typed,
// and the mark of a name the user typed, set after a pause.
#include "UI/Intake/NewTaskAddressFields.h"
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

TEST_F(NewTaskAddressFieldsTest, AnAddressShowsUnescapedWhereItDecodesCleanly)
{
    const struct {
        const char* url;
        QString shown;
        std::string fileName;
    } cases[] = {
        {"http://a.example/song%20one.mp3", "http://a.example/song one.mp3", "song one.mp3"},
        {"http://a.example/%FF.bin", "http://a.example/%FF.bin", "%FF.bin"},
        {"a.example/dir/", "a.example/dir/", "index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        address.setURL(c.url);
        EXPECT_EQ(address.urlController()->getText(), c.shown);
        address.proposeRename();
        EXPECT_EQ(address.renameField()->text().toStdString(), address.getFileNameFromUrl());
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
