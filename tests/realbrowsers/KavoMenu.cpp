#include "realbrowsers/KavoMenu.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace RealBrowsers {

bool pickFromKavoMenu(const std::string& display, TestSupport::BrowserKind kind, KavoItem item, int x, int y,
                      std::string& why)
{
    QStringList keys =
        kind == TestSupport::BrowserKind::Chromium ? QStringList{"Up", "Up", "Right"} : QStringList{"Up", "Right"};
    if (item == KavoItem::DownloadAllWithKavo)
        keys << "Down";
    keys << "Return";
    // One xdotool run: the menu is drawn before the first key, each key shown before the next.
    const QStringList arguments =
        QStringList{"key", "Escape",  "mousemove", QString::number(x), QString::number(y), "click", "3", "sleep", "2",
                    "key", "--delay", "700"} +
        keys;
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    xdotool.setProcessEnvironment(environment);
    xdotool.setProcessChannelMode(QProcess::MergedChannels);
    xdotool.start("/usr/bin/xdotool", arguments);
    if (!xdotool.waitForFinished(60000) || xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        why = "xdotool " + arguments.join(' ').toStdString() + ": " + xdotool.errorString().toStdString() + " " +
              xdotool.readAll().toStdString();
        return false;
    }
    return true;
}

} // namespace RealBrowsers
