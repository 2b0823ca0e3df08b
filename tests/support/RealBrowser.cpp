/*
 * Runs Chromium or Firefox on a profile under the setup's home folder, with its traffic sent to
 * the test's proxy. The constructor prepares the profile, which for Firefox takes a first run of
 * the browser itself. open() then builds the arguments and run() starts them through PeerProcess
 * with a bare environment and a time limit. A new run stops the one before it. open() returns once
 * the program has started, not once the page has loaded, so callers follow up with waitForExit(),
 * output() or stop().
 */
#include "support/RealBrowser.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace TestSupport {

namespace {

namespace fs = std::filesystem;

// Firefox, left as it is, calls its region, telemetry, update and connectivity services: all off or at the proxy.
std::string firefoxPreferences(const BrowserSetup& setup)
{
    // Proxy type 1 means manual settings. The empty exception list and allow_hijacking_localhost
    // together send requests for loopback hosts through the proxy too, which Firefox otherwise
    // contacts directly.
    const std::string proxy = std::to_string(setup.proxyPort);
    std::string text = "user_pref(\"network.proxy.type\", 1);\n"
                       "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n";
    text += "user_pref(\"network.proxy.http_port\", " + proxy + ");\n";
    text += "user_pref(\"network.proxy.ssl\", \"127.0.0.1\");\n"
            "user_pref(\"network.proxy.ssl_port\", 9);\n"
            "user_pref(\"network.proxy.no_proxies_on\", \"\");\n"
            "user_pref(\"network.proxy.allow_hijacking_localhost\", true);\n"
            "user_pref(\"browser.region.network.url\", \"\");\n"
            "user_pref(\"app.normandy.enabled\", false);\n"
            "user_pref(\"toolkit.telemetry.enabled\", false);\n"
            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
            "user_pref(\"extensions.update.enabled\", false);\n"
            "user_pref(\"browser.safebrowsing.update.enabled\", false);\n"
            "user_pref(\"network.connectivity-service.enabled\", false);\n"
            "user_pref(\"network.captive-portal-service.enabled\", false);\n"
            // The test's hosts serve plain HTTP only; an upgrade attempt would hang at the closed TLS proxy.
            "user_pref(\"dom.security.https_first\", false);\n";
    // Lets an unsigned extension from the profile folder load without a prompt. The scopes are a
    // bit mask: 15 is 1 + 2 + 4 + 8, all four install locations, and 0 disables none of them
    // automatically.
    if (!setup.extension.empty())
        text += "user_pref(\"xpinstall.signatures.required\", false);\n"
                "user_pref(\"extensions.autoDisableScopes\", 0);\n"
                "user_pref(\"extensions.enabledScopes\", 15);\n"
                "user_pref(\"extensions.startupScanScopes\", 15);\n";
    return text;
}

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings out a failed open or a full disk as an exception; the stream's
    // destructor would drop the error.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace

RealBrowser::RealBrowser(BrowserKind kind, BrowserSetup setup) : _kind(kind), _setup(std::move(setup))
{
    // Chromium fills its profile by itself on the first run, so the folder is enough.
    if (_kind == BrowserKind::Chromium) {
        _profile = _setup.home + "/.config/chromium";
        fs::create_directories(_profile);
        return;
    }
    // A profile folder that does not exist makes headless Firefox hang: it is made first.
    _profile = _setup.home + "/.config/mozilla/firefox/kavo.test";
    // Must come before the writes below: writeText() makes missing folders, and the check that
    // Firefox created the profile would then pass without it.
    createFirefoxProfile();
    writeText(_profile + "/user.js", firefoxPreferences(_setup));
    // The extension is not copied. A text file named after its id holds its path, and Firefox
    // loads it from there.
    if (!_setup.extension.empty())
        writeText(_profile + "/extensions/" + _setup.geckoId, _setup.extension + "\n");
}

RealBrowser::~RealBrowser()
{
    stop();
}

void RealBrowser::createFirefoxProfile()
{
    // Firefox takes the profile's name and folder as one argument, separated by a space.
    run({"-CreateProfile", "kavo " + _profile}, false);
    // Exit alone does not prove success, so the folder is checked as well.
    if (!waitForExit(Milliseconds(secondsPerRun * 1000)) || !fs::exists(_profile))
        throw std::runtime_error("firefox-esr -CreateProfile made no profile\n" + diagnostics());
    // The profile manager's "use by default": a run with -P marks no profile the default by itself.
    const fs::path list = fs::path(_profile).parent_path() / "profiles.ini";
    // The list is read to its end before writeText() truncates the same file. Each line is copied,
    // and "Default=1" is put in right below "[Profile0]".
    std::ifstream in(list);
    std::string text;
    for (std::string line; std::getline(in, line);)
        text += line + "\n" + (line == "[Profile0]" ? "Default=1\n" : "");
    writeText(list, text);
}

void RealBrowser::open(const std::string& url, bool exitAfterLoad)
{
    if (_kind == BrowserKind::Firefox) {
        // Only Chromium acts on exitAfterLoad. A Firefox run lasts until it exits by itself,
        // reaches its time limit or is stopped.
        std::vector<std::string> arguments = {"-P", "kavo", "--no-remote"};
        if (!_setup.display.empty())
            arguments.insert(arguments.end(), {"--width", "1024", "--height", "768"});
        arguments.push_back(url);
        run(std::move(arguments), !_setup.display.empty());
        return;
    }
    std::vector<std::string> arguments = {"--user-data-dir=" + _profile, "--password-store=" + _setup.passwordStore,
                                          "--proxy-server=http://127.0.0.1:" + std::to_string(_setup.proxyPort),
                                          // Names resolve nowhere: only the proxy and loopback are reached.
                                          "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost",
                                          "--disable-background-networking", "--enable-logging=stderr",
                                          "--disable-component-update", "--no-first-run"};
    // As root Chromium's sandbox cannot start.
    if (::geteuid() == 0)
        arguments.push_back("--no-sandbox");
    if (!_setup.extension.empty())
        arguments.push_back("--load-extension=" + _setup.extension);
    // --dump-dom prints the loaded page's DOM to stdout, which lands in the output file, and then
    // ends the browser.
    if (exitAfterLoad)
        arguments.push_back("--dump-dom");
    // These follow the fixed switches because Chromium takes the last value of a repeated one, so
    // a test can override a default.
    arguments.insert(arguments.end(), _setup.chromiumArguments.begin(), _setup.chromiumArguments.end());
    if (!_setup.display.empty())
        arguments.insert(arguments.end(), {"--window-position=0,0", "--window-size=1024,768"});
    arguments.push_back(url);
    run(std::move(arguments), !_setup.display.empty());
}

void RealBrowser::run(std::vector<std::string> arguments, bool shown)
{
    const bool chromium = _kind == BrowserKind::Chromium;
    const std::string program = chromium ? "/usr/bin/chromium" : "/usr/bin/firefox-esr";
    // PeerProcess checks only argv[0], which is /usr/bin/env here, so a missing browser has to be
    // found before the start.
    if (::access(program.c_str(), X_OK) != 0)
        throw std::runtime_error(program + " is missing: install the Debian package " +
                                 (chromium ? "chromium" : "firefox-esr"));
    const std::string& home = _setup.home;
    // Only what the run needs: none of the test's own variables, no DISPLAY but the one it is shown on.
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "-i",
                                     "HOME=" + home,
                                     "XDG_CONFIG_HOME=" + home + "/.config",
                                     "XDG_CACHE_HOME=" + home + "/.cache",
                                     "XDG_DATA_HOME=" + home + "/.local/share",
                                     "PATH=/usr/bin:/bin",
                                     "DBUS_SESSION_BUS_ADDRESS=" + _setup.busAddress};
    // Placed after the fixed variables, so a setting repeated here wins: env applies its
    // assignments from left to right.
    argv.insert(argv.end(), _setup.environment.begin(), _setup.environment.end());
    if (shown)
        argv.push_back("DISPLAY=" + _setup.display);
    // env replaces itself with timeout, so the watched pid is that of timeout, which ends when the
    // browser does or when the limit is reached.
    argv.insert(argv.end(), {"/usr/bin/timeout", std::to_string(shown ? secondsPerShownRun : secondsPerRun), program});
    if (!shown)
        argv.push_back("--headless");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The command names no ports, so start() returns as soon as the program is seen running.
    _process.start([&] {
        PeerCommand command;
        command.name = chromium ? "chromium" : "firefox-esr";
        command.package = command.name;
        command.argv = argv;
        command.outputFile = outputFile();
        return command;
    });
}

std::string RealBrowser::outputFile() const
{
    // One file per kind of browser. Each launch truncates it, so output() holds the latest run
    // only; after the constructor that is Firefox's profile creation.
    return _output.pathOf(_kind == BrowserKind::Chromium ? "chromium.log" : "firefox-esr.log");
}

std::string RealBrowser::output() const
{
    std::ifstream in(outputFile(), std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RealBrowser::waitForExit(Milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // running() also reaps the ended process and kills what is left in its group.
    while (_process.running()) {
        // On a time-out the browser is left running; stop() or the next run ends it.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(Milliseconds(50));
    }
    return true;
}

void RealBrowser::stop()
{
    _process.stop();
}

} // namespace TestSupport
