#pragma once
// The preferences window: a toolbar of six panes over a stack of them. It is loaded once per opening from a copy of
// the settings, and every way of closing it (its close button, Escape, the window's own close command) stores
// every pane into the live settings, saves them, writes the schedule helper's file, reports the changed settings
// to the usage statistics and then tells that editing ended. What the panes tell comes out of the controller's
// signals. Main thread only.

#include "Platform/Value.h"
#include "UI/Preferences/PreferencesEvents.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/PreferencesStatistics.h"

#include <array>
#include <memory>

class GeneralPane;
class KavoPrefsWindow;
class PreferencesPane;
class QActionGroup;
class QStackedWidget;
class QToolBar;

class KavoPreferencesController : public PreferencesEvents {
    Q_OBJECT
public:
    // The panes in toolbar order; a toolbar item's tag is its index.
    enum Pane { General, Proxy, Scheduler, AutoSpeed, Tags, Browsers, paneCount };
    static constexpr int windowWidth = 620;

    explicit KavoPreferencesController(PreferencesSeams seams);
    ~KavoPreferencesController() override;

    KavoPrefsWindow* window() const { return _window.get(); }
    QToolBar* toolBar() const { return _toolBar; }
    PreferencesPane* pane(int index) const;
    GeneralPane* generalPane() const;
    int selectedTab() const { return _selectedTab; }

    // A toolbar item chose the pane; refused while a window-modal dialog is open or the current pane keeps the
    // user. The window grows or shrinks below its fixed top edge, animated.
    void toolbarPreferencesAction(int index);
    // Escape: the same as closing, there is no discarding close.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupToolbar();
    void relayPanes();
    void changeSelectedTab(int index, bool animate);
    void resizePrefs(int index, bool animate);
    bool hasWindowModalDialog() const;
    // The close goes ahead: the settings are stored first.
    bool windowShouldClose();
    void okAction();
    void windowWillClose();
    // The tags offered the media-library option and whether each is a media-library tag now.
    PreferencesStatistics::MusicTags musicTags() const;

    // The panes hold a reference to these.
    PreferencesSeams _seams;
    std::unique_ptr<KavoPrefsWindow> _window;
    QToolBar* _toolBar = nullptr;
    QActionGroup* _toolBarItems = nullptr;
    QStackedWidget* _tabView = nullptr;
    std::array<PreferencesPane*, paneCount> _panes{};
    int _selectedTab = General;
    // Taken at load: what the statistics report is measured against at every close.
    Platform::Dictionary _storeSettings;
};
