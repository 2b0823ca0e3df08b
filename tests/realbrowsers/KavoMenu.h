#pragma once
// A person's pick from the extension's menu: a right-click on the page of a browser shown on the test's X display,
// then the keys to the "Kavo" submenu and the item, through xdotool. Chromium lists the submenu above "Inspect",
// Firefox at the end of the menu; each opens the submenu on its first item.
#include "support/RealBrowser.h"

#include <string>

namespace RealBrowsers {

enum class KavoItem { DownloadWithKavo, DownloadAllWithKavo };

// Right-clicks at (x, y) of the screen, the page's there, and picks `item`. A menu left open is closed first. The
// pick reaches the browser as a person's does, at a person's pace; false, with `why`, when xdotool failed.
bool pickFromKavoMenu(const std::string& display, TestSupport::BrowserKind kind, KavoItem item, int x, int y,
                      std::string& why);

} // namespace RealBrowsers
