#pragma once
// A person's pick from the extension's menu, through xdotool, on a browser shown alone on the test's X display: a
// right-click on the page, then the keys to the "Kavo" submenu and its item. Each key waits for the menu it is meant
// for to be on the screen, so none reaches the page instead. Chromium lists the submenu above "Inspect", Firefox at
// the end of the menu; each opens the submenu on its first item.
#include "support/RealBrowser.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>

namespace RealBrowsers {

enum class KavoItem { DownloadWithKavo, DownloadAllWithKavo };

class KavoMenu {
public:
    // The screen as it is now, the page shown and no menu open, is where each pick starts and ends.
    KavoMenu(std::string display, TestSupport::BrowserKind kind);

    // Moves the pointer to (x, y) of the screen; false, with `why`, when xdotool failed.
    bool point(int x, int y, std::string& why) const;
    // Right-clicks where the pointer is, the page's there, and picks `item`: true once the menu has closed on the
    // pick. False, with `why`, when the menu or its "Kavo" submenu did not show (the extension's items may not be
    // made yet), the menu closed again.
    bool pick(KavoItem item, std::string& why);

private:
    // Waits until the count of windows shown that were not at the start (the menu, its submenu) is `shown`.
    bool waitForMenus(const std::function<bool(std::size_t)>& shown, std::chrono::milliseconds limit,
                      std::string& why) const;
    // Closes the menus a failed step left open.
    void close() const;

    std::string _display;
    TestSupport::BrowserKind _kind;
    std::set<std::string> _screen;
};

} // namespace RealBrowsers
