#include "realbrowsers/KavoMenu.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace RealBrowsers {

namespace {

using namespace std::chrono_literals;

// Bounds an xdotool run, and the wait for a menu to close.
constexpr auto stepLimit = 30s;
// A menu shows within this, even on a loaded machine (it takes well under a second on one three times
// oversubscribed); one that has not is taken as not coming, and the pick is left to be made again.
constexpr auto showLimit = 10s;

// xdotool's output on `display`; none, with `why`, when it failed.
std::optional<std::string> xdotool(const std::string& display, const QStringList& arguments, std::string& why)
{
    QProcess process;
    QProcessEnvironment environment;
    environment.insert("DISPLAY", QString::fromStdString(display));
    process.setProcessEnvironment(environment);
    process.start("/usr/bin/xdotool", arguments);
    const bool finished = process.waitForFinished(int(std::chrono::milliseconds(stepLimit).count()));
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = "xdotool " + arguments.join(' ').toStdString() + ": " + process.errorString().toStdString() + " " +
              process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return process.readAllStandardOutput().toStdString();
}

// The ids of the windows shown on the screen, the root's among them (it matches any name too).
std::optional<std::set<std::string>> shownWindows(const std::string& display, std::string& why)
{
    const std::optional<std::string> listed =
        xdotool(display, {"search", "--onlyvisible", "--maxdepth", "1", "--name", ""}, why);
    if (!listed)
        return std::nullopt;
    std::set<std::string> windows;
    std::istringstream lines(*listed);
    for (std::string line; std::getline(lines, line);)
        windows.insert(line);
    return windows;
}

} // namespace

KavoMenu::KavoMenu(std::string display, TestSupport::BrowserKind kind) : _display(std::move(display)), _kind(kind)
{
    const auto deadline = std::chrono::steady_clock::now() + stepLimit;
    std::string why;
    std::optional<std::set<std::string>> windows;
    while (!(windows = shownWindows(_display, why))) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the screen's windows cannot be listed: " + why);
        std::this_thread::sleep_for(50ms);
    }
    _screen = std::move(*windows);
}

bool KavoMenu::waitForMenus(const std::function<bool(std::size_t)>& shown, std::chrono::milliseconds limit,
                            std::string& why) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A window that closes while xdotool reads it fails the search: the next one sees the screen without it.
        if (const std::optional<std::set<std::string>> windows = shownWindows(_display, why)) {
            std::size_t menus = 0;
            for (const std::string& window : *windows)
                menus += _screen.count(window) == 0 ? 1 : 0;
            if (shown(menus))
                return true;
            why = std::to_string(menus) + " windows shown besides those at the start";
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

void KavoMenu::close() const
{
    std::string ignored;
    if (xdotool(_display, {"key", "Escape", "Escape"}, ignored))
        waitForMenus([](std::size_t menus) { return menus == 0; }, stepLimit, ignored);
}

bool KavoMenu::point(int x, int y, std::string& why) const
{
    return xdotool(_display, {"mousemove", QString::number(x), QString::number(y)}, why).has_value();
}

bool KavoMenu::pick(KavoItem item, std::string& why)
{
    const bool chromium = _kind == TestSupport::BrowserKind::Chromium;
    if (!xdotool(_display, {"click", "3"}, why) ||
        !waitForMenus([](std::size_t menus) { return menus >= 1; }, showLimit, why)) {
        why = "no menu: " + why;
        close();
        return false;
    }
    const QStringList toKavo = chromium ? QStringList{"key", "Up", "Up", "Right"} : QStringList{"key", "Up", "Right"};
    if (!xdotool(_display, toKavo, why) ||
        !waitForMenus([](std::size_t menus) { return menus >= 2; }, showLimit, why)) {
        why = "no Kavo submenu: " + why;
        close();
        return false;
    }
    QStringList toItem = {"key"};
    if (item == KavoItem::DownloadAllWithKavo)
        toItem << "Down";
    toItem << "Return";
    return xdotool(_display, toItem, why) && waitForMenus([](std::size_t menus) { return menus == 0; }, stepLimit, why);
}

} // namespace RealBrowsers
