#pragma once
// What a person does at the X screen, through xdotool and xclip against the test's display: keys, typing,
// clicks at a point of a window, the clipboard; and what they see of the program's windows: which show and
// where. Every call is bounded in time.

#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace Journey {

struct ScreenWindow {
    std::string id;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Person {
public:
    // `display` is what DISPLAY takes.
    explicit Person(std::string display) : _display(std::move(display)) {}

    // The windows of that process shown on the screen.
    std::vector<ScreenWindow> shownWindows(pid_t pid) const;
    // The title the window gives itself; empty when it has gone.
    std::string title(const ScreenWindow& window) const;
    // A key or chord in xdotool's names ("Return", "ctrl+q") to the window that has the focus.
    void key(const std::string& keys) const;
    void type(const std::string& text) const;
    // A left click at a point of the window, in its own coordinates.
    void click(const ScreenWindow& window, int x, int y) const;
    // The clipboard holds `text` from now on, as after a copy in another program.
    void copy(const std::string& text);

private:
    // Runs xdotool with these arguments on the display; its output, none when it failed.
    std::optional<std::string> xdotool(const std::vector<std::string>& arguments) const;

    std::string _display;
    TestSupport::TempDir _dir{"kavo-person"};
    TestSupport::PeerProcess _clipboard;
};

} // namespace Journey
