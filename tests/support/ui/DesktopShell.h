#pragma once
// What tests that play the desktop shell share: an X server of their own, and the layout of a menu read over
// com.canonical.dbusmenu.

#include "support/FreePort.h"
#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusVariant>

#include <cstdint>
#include <string>
#include <vector>

namespace UiTest {

// One entry of a dbusmenu layout.
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuEntry> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool ticked() const { return properties.value(QStringLiteral("toggle-state")).toInt() == 1; }
    const MenuEntry* child(const QString& label) const
    {
        for (const MenuEntry& entry : children)
            if (entry.label() == label)
                return &entry;
        return nullptr;
    }
    QStringList labels() const
    {
        QStringList list;
        for (const MenuEntry& entry : children)
            list << (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                         ? QStringLiteral("-")
                         : entry.label());
        return list;
    }
};

inline MenuEntry readEntry(const QDBusArgument& argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.push_back(readEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// An X server on a loopback TCP display, for this process only; `screen` is Xvfb's "<width>x<height>x<depth>".
// It never resets: by default it does when its last client leaves, and a client that connects meanwhile (a program
// the test starts while xdotool looks for its window) is refused, which Qt answers with an abort.
class PrivateDisplay {
public:
    explicit PrivateDisplay(std::string screen = "640x480x24") : _screen(std::move(screen))
    {
        _server.start([this] {
            const std::uint16_t port = TestSupport::FreePort();
            _display = "127.0.0.1:" + std::to_string(port - 6000);
            TestSupport::PeerCommand command;
            command.name = "Xvfb";
            command.package = "xvfb";
            command.argv = {"/usr/bin/Xvfb", ":" + std::to_string(port - 6000),
                            "-screen",       "0",
                            _screen,         "-nolisten",
                            "unix",          "-listen",
                            "tcp",           "-ac",
                            "-noreset"};
            command.ports = {port};
            command.outputFile = _dir.pathOf("xvfb.log");
            return command;
        });
    }
    const std::string& display() const { return _display; }

private:
    std::string _screen;
    TestSupport::TempDir _dir{"kavo-xvfb"};
    TestSupport::PeerProcess _server;
    std::string _display;
};

} // namespace UiTest
