// Opening the new-task dialog (the URL it gets from the argument, the parameters or the pasteboard), and the
// other ways in: the add field, the Services text and a dropped text.
#include "ArrivalFixture.h"

#include "App/Intake/UrlIntake.h"

#include <QtCore/QMimeData>

#include <chrono>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using Platform::Dictionary;
using TestSupport::runLoopFor;

using ArrivalDialogTest = ArrivalFixture;

struct FrameCase {
    const char* title;
    Platform::Value argument;
    std::optional<std::string> pasteboardUrl;
    std::optional<std::string> pasteboardText;
    std::string url;
};

TEST_F(ArrivalDialogTest, TheDialogTakesItsUrlFromTheArgumentTheParametersOrThePasteboard)
{
    launch();
    const std::vector<FrameCase> cases = {
        {"the pasteboard's URL wins over its link text", {}, "http://h/p", "http://h/t", "http://h/p"},
        {"a link text is trimmed, its escapes kept",
         {},
         std::nullopt,
         " http://h/a%2520b?s=%2B \n",
         "http://h/a%2520b?s=%2B"},
        {"an FTP text loses its line breaks", {}, std::nullopt, "ftp://h/x\r\n", "ftp://h/x"},
        {"a local file is never offered", {}, "file:///etc/passwd", "hello", ""},
        {"text without a link offers nothing", {}, std::nullopt, "hello", ""},
        {"a URL given wins when the text is no link", "http://h/arg", std::nullopt, "hello", "http://h/arg"},
        {"the parameters' URL wins over the pasteboard", Dictionary{{"url", "http://h/d"}, {"sender", "Plugin"}},
         "http://h/p", "http://h/t", "http://h/d"},
    };
    for (const FrameCase& test : cases) {
        SCOPED_TRACE(test.title);
        recordingDialogs->close();
        recordingDialogs->shown.clear();
        recordingWindows->url = test.pasteboardUrl;
        recordingWindows->text = test.pasteboardText;
        intake().showAddEditFrame(test.argument);
        ASSERT_EQ(recordingDialogs->shown.size(), 1u);
        EXPECT_EQ(Platform::lookup(recordingDialogs->shown.front(), "url").toString(), test.url);
    }
    // An open dialog only comes to the front; the password manager keeps it closed.
    intake().showAddEditFrame({});
    EXPECT_EQ(recordingDialogs->broughtToFront, 1u);
    EXPECT_EQ(recordingDialogs->shown.size(), 1u);
    recordingDialogs->close();
    recordingDialogs->passwordManagerOpen = true;
    intake().showAddEditFrame({});
    EXPECT_EQ(recordingDialogs->shown.size(), 1u);
}

TEST_F(ArrivalDialogTest, TheAddFieldTheServicesTextAndADropEachFindTheirWay)
{
    launch();
    showDialog(false);
    // One link without a scheme: a quick add.
    intake().addTaskAction("127.0.0.1/quick.bin");
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 1; }));
    EXPECT_EQ(taskUrls(), std::vector<std::string>{"http://127.0.0.1/quick.bin"});

    // Nothing typed, or the Option key held: the dialog.
    intake().addTaskAction("  ");
    EXPECT_EQ(recordingDialogs->shown.size(), 1u);
    recordingDialogs->close();
    recordingWindows->optionKey = true;
    intake().addTaskAction("http://127.0.0.1/opt.bin");
    EXPECT_EQ(recordingDialogs->shown.size(), 2u);
    recordingWindows->optionKey = false;

    // Two links: the URL-list dialog.
    intake().addTaskAction("http://127.0.0.1/1.bin\nftp://127.0.0.1/2.bin");
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->listsOffered.size() == 1; }));
    EXPECT_EQ(recordingDialogs->listsOffered.back().size(), 2u);

    // Magnet links alone are refused with a word to the user.
    intake().openServiceURL("magnet:?xt=urn:btih:00\nnot a link");
    EXPECT_EQ(prompt->messageKeys().back(), "msgUnsupportedAlert");

    // A dropped text goes the Services way a moment later.
    QMimeData drop;
    drop.setText("see\nhttp://127.0.0.1/3.bin\nhttp://127.0.0.1/4.bin");
    EXPECT_TRUE(intake().draggingEntered(drop));
    EXPECT_TRUE(intake().performDragOperation(drop));
    EXPECT_EQ(recordingDialogs->listsOffered.size(), 1u);
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->listsOffered.size() == 2; }));
    EXPECT_EQ(recordingDialogs->listsOffered.back().size(), 2u);
    EXPECT_EQ(intake().draggingSessionSourceOperationMask(), 15);
}

} // namespace
} // namespace AppTests
