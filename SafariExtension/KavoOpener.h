#pragma once
// Hands an extension URL to the running Kavo by org.freedesktop.Application.Open on the session bus. With no
// Kavo running it starts the one beside this host with the URL as its argument, detached and with none of
// the host's channels (the browser waits for the host's output to close). A URL too long for one argument
// goes by the bus once the started Kavo owns its name.

#include "SafariExtension/UrlOpener.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class KavoOpener : public UrlOpener {
public:
    // The kernel's cap on one argument, its terminating zero included.
    static constexpr std::size_t argumentLimit = 128 * 1024;

    // `program`: the Kavo to start. `ownerWait`: how long a started Kavo has to take its bus name.
    KavoOpener(std::filesystem::path program, std::chrono::milliseconds ownerWait);

    bool open(const std::string& url, std::string& why) override;

private:
    bool start(const std::vector<std::string>& arguments, std::string& why) const;
    bool waitForOwner(std::string& why) const;

    std::filesystem::path _program;
    std::chrono::milliseconds _ownerWait;
};
