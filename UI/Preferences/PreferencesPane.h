#pragma once
// One pane of the preferences window. The window fills every pane once, from the copy of the settings it takes
// when it opens, and has every pane write its values back into the live settings whenever it closes, by any
// path, before it saves them in one step. Main thread only.

#include "Platform/Value.h"

#include <QtWidgets/QWidget>

class PreferencesPane : public QWidget {
public:
    using QWidget::QWidget;

    // Fills the controls from the copy of "GeneralUserSettings" taken at opening.
    virtual void setupSettings(const Platform::Dictionary& settings) = 0;
    // Writes the pane's values into the live settings; the window saves them afterwards.
    virtual void storeSettings(Platform::Dictionary& shared) = 0;
    // The window's height while this pane shows (its width is fixed).
    virtual int paneHeight() const = 0;
    // No keeps the window open on this pane; the pane has told the user why.
    virtual bool validateBeforeLeaving() { return true; }
    // The window closes, after its settings were stored and saved.
    virtual void windowWillClose() {}
};
