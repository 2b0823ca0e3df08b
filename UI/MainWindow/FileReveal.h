#pragma once
// Shows a file in the desktop's file manager: the file manager's ShowItems call on the session bus
// (org.freedesktop.FileManager1) selects it; without a file manager on the bus the containing folder opens
// with the desktop's default handler. No shell and no program of ours runs. Main thread only.

#include <QtDBus/QDBusConnection>

#include <filesystem>
#include <functional>

class QUrl;

class FileReveal {
public:
    // How long the file manager may take to answer (it may be started by the bus for the call).
    static constexpr int callTimeoutMs = 5000;

    // `openFolder` defaults to the desktop's URL handler.
    explicit FileReveal(QDBusConnection sessionBus, std::function<bool(const QUrl&)> openFolder = {});

    // False when the file does not exist; nothing is shown then.
    bool reveal(const std::filesystem::path& file) const;

private:
    QDBusConnection _bus;
    std::function<bool(const QUrl&)> _openFolder;
};
