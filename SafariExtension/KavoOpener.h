#pragma once
// Hands an extension URL to the running Kavo by org.freedesktop.Application.Open on the session bus. With no
// Kavo running it starts the one beside this host bare, detached and with none of the host's channels (the
// browser waits for the host's output to close), and hands the URL over once that Kavo owns its bus name. The URL
// never goes on a command line: it carries the link's cookies, and any local user reads /proc/<pid>/cmdline.
// A started Kavo is waited for as long as it runs, up to the opener's limit: a slow start on a busy machine still
// gets its URL, and one that ends without taking its name is reported at once.

#include "SafariExtension/UrlOpener.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <QtCore/QtGlobal>

class KavoOpener : public UrlOpener {
public:
    // `program`: the Kavo to start. `ownerWait`: how long a started Kavo that still runs has to take its bus name.
    KavoOpener(std::filesystem::path program, std::chrono::milliseconds ownerWait);

    bool open(const std::string& url, std::string& why) override;

private:
    // The started process's id; none, with `why`, when it could not be started.
    std::optional<qint64> start(std::string& why) const;
    bool waitForOwner(qint64 started, std::string& why) const;

    std::filesystem::path _program;
    std::chrono::milliseconds _ownerWait;
};
