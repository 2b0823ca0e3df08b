#pragma once
// What the screenshot programs share: the folder for their PNGs, a scratch home or store, the count of failed
// checks, and showing a window on the X screen and grabbing what the screen shows of it. Header only; a program
// links what the parts it uses need.

#include "Model/Records/KavoModel.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "support/QtEventLoop.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace Screenshots {

// The folder named by the only argument, made when missing; nothing, with the usage printed, without one.
inline std::optional<QString> outputFolder(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNGs>\n", argv[0]);
        return std::nullopt;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    return folder;
}

// HOME and the XDG folders inside a scratch folder, and no session bus: the whole application may run without
// touching the user's files or desktop. Made before the QApplication.
class ScratchHome {
public:
    ScratchHome()
    {
        const QByteArray root = _dir.path().toUtf8();
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
        setenv("XDG_STATE_HOME", (root + "/.local/state").constData(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").constData(), 1);
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

// A new store in the scratch folder; null, with the reason printed, when it cannot be made.
inline std::unique_ptr<Platform::ObjectContext> openScratchStore(const QString& folder)
{
    std::string error;
    auto store = Platform::ObjectContext::open((folder + "/Kavo3Data.storedata").toStdString(), KavoModel::model(),
                                               Platform::StoreOptions::standard(), &error);
    if (!store)
        std::fprintf(stderr, "no store: %s\n", error.c_str());
    return store;
}

// The failed checks of the program, each printed as it fails; the exit status is 1 when there is one, 0 without.
inline int& failures()
{
    static int count = 0;
    return count;
}

inline void fail(const QString& shot, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(shot), qPrintable(why));
    ++failures();
}

inline int exitStatus()
{
    return failures() ? 1 : 0;
}

// Waits, a few seconds at most, until the window is on the screen; a failed check otherwise.
inline void waitUntilShown(QWidget& window, const QString& shot)
{
    if (!TestSupport::runLoopUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                                   std::chrono::seconds(3)))
        fail(shot, "the window never showed");
}

// What the screen shows of the widget, with `margin` pixels of what lies around it.
inline QImage grabFromScreen(QWidget& widget, int margin = 0)
{
    const QRect area =
        QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()).adjusted(-margin, -margin, margin, margin);
    return widget.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Saves the image as <folder>/<name>.png; a failed check when it cannot.
inline void save(const QImage& image, const QString& folder, const QString& name)
{
    if (!image.save(folder + "/" + name + ".png"))
        fail(name, "could not write the PNG");
}

} // namespace Screenshots
