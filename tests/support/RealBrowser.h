#pragma once
// Debian's chromium or firefox-esr run for one test: in the test's scratch home and on its session bus, headless
// or on the test's X display, every request sent to the test's nginx as proxy (so a page of any host is served
// on 127.0.0.1), bounded by timeout(1) and stopped by its pid. One run at a time per home.
#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

enum class BrowserKind { Chromium, Firefox };

struct BrowserSetup {
    std::string home; // HOME; the XDG folders are its .config, .cache and .local/share
    std::string busAddress; // DBUS_SESSION_BUS_ADDRESS
    std::uint16_t proxyPort = 0; // nginx on 127.0.0.1, answering every host
    // Chromium's cookie key: "basic" (the fixed "v10" key) or "gnome-libsecret" (a "v11" key in the keyring).
    std::string passwordStore = "basic";
    // An unpacked extension folder to load (Firefox: signatures off, found by its id `geckoId`).
    std::string extension;
    std::string geckoId;
    // More variables for the browser and what it starts ("NAME=value").
    std::vector<std::string> environment;
    // More arguments for Chromium (such as "--profile-directory=Profile 1").
    std::vector<std::string> chromiumArguments;
    // An X display to show the browser on, as a person uses it, its window filling a 1024x768 screen from the
    // top left; none: headless.
    std::string display;
};

class RealBrowser {
public:
    // Firefox's profile is made here (-CreateProfile) and marked the default, as a user's only profile is.
    RealBrowser(BrowserKind kind, BrowserSetup setup);
    ~RealBrowser();
    RealBrowser(const RealBrowser&) = delete;
    RealBrowser& operator=(const RealBrowser&) = delete;

    // Starts the browser on `url`. With `exitAfterLoad` (Chromium only) it ends by itself once the page has
    // loaded, writing what it keeps on the way out.
    void open(const std::string& url, bool exitAfterLoad = false);
    // Waits for the browser to end by itself; false when it still runs after `limit`.
    bool waitForExit(Milliseconds limit);
    void stop();

    // Firefox's profile folder, Chromium's user-data folder.
    const std::string& profile() const { return _profile; }
    std::string diagnostics() const { return _process.diagnostics(); }
    // What the browser has printed in its last run (Chromium prints its extensions' console there).
    std::string output() const;

    // How long a test waits for what a browser run should bring about (a page loaded, a link handed over): a
    // browser starts slowly on a busy machine, several at once slower still.
    static constexpr std::chrono::seconds waitLimit{120};
    // Bounds every headless run; a test waits less than this for what it expects.
    static constexpr int secondsPerRun = 150;
    // Bounds a run on a display, which waits for a person's picks one after the other.
    static constexpr int secondsPerShownRun = 240;

private:
    // `shown`: on the setup's display; else headless.
    void run(std::vector<std::string> arguments, bool shown);
    void createFirefoxProfile();
    std::string outputFile() const;

    BrowserKind _kind;
    BrowserSetup _setup;
    std::string _profile;
    TempDir _output{"kavo-browser-output"};
    PeerProcess _process;
};

} // namespace TestSupport
