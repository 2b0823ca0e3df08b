// The tests' own X display outlives each of its clients. An X server resets when its last client leaves unless told
// not to, and refuses a client that connects meanwhile: a program a test starts while xdotool looks for its window
// then cannot reach its display, and Qt aborts it.

#include "support/ui/DesktopShell.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

// xdotool's output on the display: each run is a client that connects, acts and leaves.
std::string xdotoolOutput(const std::string& display, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    const bool finished = process.waitForFinished(60'000);
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "xdotool " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    if (!finished)
        process.kill();
    return process.readAllStandardOutput().toStdString();
}

} // namespace

// A reset puts the pointer back in the middle of the screen: where one client left it shows that none happened.
TEST(PrivateDisplayTest, KeepsWhatAClientDidAfterItLeaves)
{
    UiTest::PrivateDisplay display;
    xdotoolOutput(display.display(), {"mousemove", "10", "20"});
    const std::string location = xdotoolOutput(display.display(), {"getmouselocation", "--shell"});
    EXPECT_EQ(location.substr(0, location.find("SCREEN=")), "X=10\nY=20\n");
}
