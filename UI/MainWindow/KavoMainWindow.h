#pragma once
// The main window, built in code: the URL field centred in the title bar, a row with the filter pop-up and
// the search field, then the tag panel beside the task list (or the panel of the second view mode), and the
// label shown over an empty list. It holds no task data; its controller fills and drives it. Main thread only.

#include "UI/Controls/KavoCustomWindow.h"

class KavoUrlTextField;
class QAction;
class QLabel;
class QHBoxLayout;
class QMenu;
class QSplitter;
class QToolButton;
class RVSearchField;

class KavoMainWindow : public KavoCustomWindow {
    Q_OBJECT
public:
    static constexpr int urlViewHeight = 24;
    // From the title bar's bottom edge to the URL view's.
    static constexpr int urlViewBottomGap = 6;
    // The filter items' tags: 0-5 the state filters, 101 the second view mode.
    static constexpr int seedingFilter = 5;
    static constexpr int searchViewMode = 101;

    explicit KavoMainWindow(QWidget* parent = nullptr);

    QWidget* urlView() const { return _urlView; }
    KavoUrlTextField* urlTextControl() const { return _urlTextControl; }
    QToolButton* addBackButton() const { return _addBackButton; }
    QToolButton* clearSearchResultsButton() const { return _clearSearchResultsButton; }
    QToolButton* stopRestartButton() const { return _stopRestartButton; }
    QToolButton* filterAndModeButton() const { return _filterAndModeButton; }
    QMenu* filterMenu() const { return _filterMenu; }
    // The pop-up's item of that tag; null when there is none.
    QAction* filterItem(int tag) const;
    RVSearchField* searchText() const { return _searchText; }
    QSplitter* splitView() const { return _splitView; }
    // The tag panel goes to the left, the task list to the right under the empty-list label.
    void placePanes(QWidget* tagPanel, QWidget* taskList);
    // The speed-limit button goes beside the filter pop-up.
    void placeSpeedLimitButton(QWidget* button);
    QWidget* tagsView() const { return _tagsView; }
    QWidget* tasksView() const { return _tasksView; }
    QWidget* tSearchView() const { return _tSearchView; }
    QLabel* emptyLabel() const { return _emptyLabel; }

    // Places the URL view: half the window's width, centred, 24 px high, 6 px above the title bar's bottom.
    void layoutUrlView();

signals:
    void filterItemChosen(int tag);
    void activated();
    // Escape pressed with nothing else taking it.
    void escapePressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUrlView();
    void buildFilterMenu();
    QWidget* buildContent();

    QWidget* _urlView = nullptr;
    KavoUrlTextField* _urlTextControl = nullptr;
    QToolButton* _addBackButton = nullptr;
    QToolButton* _clearSearchResultsButton = nullptr;
    QToolButton* _stopRestartButton = nullptr;
    QToolButton* _filterAndModeButton = nullptr;
    QHBoxLayout* _toolRow = nullptr;
    QMenu* _filterMenu = nullptr;
    RVSearchField* _searchText = nullptr;
    QSplitter* _splitView = nullptr;
    QWidget* _tagsView = nullptr;
    QWidget* _tasksView = nullptr;
    QWidget* _tSearchView = nullptr;
    QLabel* _emptyLabel = nullptr;
};
