#pragma once
// Kavo's windows as a person tells them apart on the screen and answers them: the main window is the program's
// largest, at least 600 pixels wide; the New dialog is titled so (in the base language), its OK at its lower right
// and Cancel to its left; the URL-list window downloads on Return. A click on a window's title bar first makes it
// the active window, as a person's first glance does.

#include "Person.h"

#include <optional>
#include <vector>

namespace Journey {

// The main window among the program's windows shown, once it shows.
inline std::optional<ScreenWindow> mainWindowAmong(const std::vector<ScreenWindow>& shown)
{
    std::optional<ScreenWindow> largest;
    for (const ScreenWindow& window : shown)
        if (window.width >= 600 && (!largest || window.width > largest->width))
            largest = window;
    return largest;
}

// The New dialog, for a new download or a list, by its title.
inline bool isNewDialog(const Person& person, const ScreenWindow& window)
{
    return person.title(window) == "New Download";
}

inline void clickNewDialogOk(const Person& person, const ScreenWindow& dialog)
{
    person.click(dialog, dialog.width / 2, 11);
    person.click(dialog, dialog.width - 57, dialog.height - 23);
}

inline void clickNewDialogCancel(const Person& person, const ScreenWindow& dialog)
{
    person.click(dialog, dialog.width / 2, 11);
    person.click(dialog, dialog.width - 143, dialog.height - 23);
}

inline void downloadFromListWindow(const Person& person, const ScreenWindow& list)
{
    person.click(list, list.width / 2, 11);
    person.key("Return");
}

} // namespace Journey
