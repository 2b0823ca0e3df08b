/*
 * Assembles the main window's widgets and turns window events into signals. The constructor makes
 * the title bar first, because the URL view is its child and the content layout leaves its height
 * free at the top. The content is a tool row above a splitter, with a hidden second view in the
 * same column. The tag panel, task list and speed-limit button are put in later through the place
 * methods. Filter choices, activation and Escape leave as signals, so the window itself acts on
 * none of them.
 */
#include "UI/MainWindow/KavoMainWindow.h"

#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/Controls/TextFields.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr QSize defaultSize{900, 560};
constexpr QSize minimumWindowSize{520, 300};
constexpr int tagPanelWidth = 180;
constexpr int toolRowHeight = 30;

// No button takes the focus, so a click leaves the keyboard where it was, for instance in the URL
// field.
QToolButton* makeButton(const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A holder whose one child fills it.
QWidget* makeHolder(const char* name, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

} // namespace

KavoMainWindow::KavoMainWindow(QWidget* parent) : KavoCustomWindow(parent)
{
    setObjectName("KavoMainWindow");
    // A fixed title, not localized.
    setWindowTitle(QStringLiteral("Kavo TEVU"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    createTitleBar();
    titleBarView()->createButtonsWithGroudId("KavoMainWindow");
    buildUrlView();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, titleBarView()->height(), 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildContent());
    repositionTitleBar();
    layoutUrlView();
}

void KavoMainWindow::buildUrlView()
{
    _urlView = new KavoUrlAndSearchView(titleBarView());
    _urlView->setObjectName("urlView");
    auto* row = new QHBoxLayout(_urlView);
    row->setContentsMargins(8, 0, 2, 0);
    row->setSpacing(2);
    _urlTextControl = new KavoUrlTextField(_urlView);
    _urlTextControl->setObjectName("urlTextControl");
    _urlTextControl->setFrame(false);
    _urlTextControl->setAttribute(Qt::WA_MacShowFocusRect, false);
    _clearSearchResultsButton = makeButton("clearSearchResultsButton", _urlView);
    _clearSearchResultsButton->setText(QStringLiteral("✕"));
    _clearSearchResultsButton->setToolTip(Localized::text("toolTipStopAndClearSearch"));
    _stopRestartButton = makeButton("stopRestartButton", _urlView);
    _stopRestartButton->hide();
    _addBackButton = makeButton("addBackButton", _urlView);
    _addBackButton->setIconSize(QSize(20, 20));
    // The field has the only stretch, so it takes the width that hidden buttons give up.
    row->addWidget(_urlTextControl, 1);
    row->addWidget(_clearSearchResultsButton);
    row->addWidget(_stopRestartButton);
    row->addWidget(_addBackButton);
}

void KavoMainWindow::buildFilterMenu()
{
    _filterAndModeButton = makeButton("filterAndModeButton", this);
    _filterAndModeButton->setPopupMode(QToolButton::InstantPopup);
    _filterAndModeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // setMenu() does not take ownership, so the button is made the menu's parent and deletes it.
    _filterMenu = new QMenu(_filterAndModeButton);
    _filterAndModeButton->setMenu(_filterMenu);
    const std::pair<int, const char*> items[] = {
        {0, "FilterCaptionAll"},
        {1, "FilterCaptionActive"},
        {2, "FilterCaptionPaused"},
        {3, "FilterCaptionScheduled"},
        {4, "FilterCaptionCompleted"},
        {seedingFilter, "FilterCaptionSeeding"},
        {searchViewMode, "FilterCaptionTorrentSearch"},
    };
    for (const auto& [tag, key] : items) {
        QAction* item = _filterMenu->addAction(Localized::text(key));
        item->setCheckable(true);
        item->setData(tag);
        // No action group joins the items: a click toggles the check mark of its own item alone,
        // and exclusive marks are up to whoever handles the signal. The tag is copied by an init
        // capture because C++17 cannot capture a structured binding directly.
        connect(item, &QAction::triggered, this, [this, tag = tag] { emit filterItemChosen(tag); });
    }
    // Nothing seeds, and the second view mode has nothing to show yet.
    filterItem(seedingFilter)->setVisible(false);
    filterItem(seedingFilter)->setEnabled(false);
    filterItem(searchViewMode)->setVisible(false);
}

QWidget* KavoMainWindow::buildContent()
{
    auto* content = new KavoMainView(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tools = new QWidget(content);
    tools->setFixedHeight(toolRowHeight);
    _toolRow = new QHBoxLayout(tools);
    QHBoxLayout* toolRow = _toolRow;
    toolRow->setContentsMargins(8, 2, 8, 2);
    // Makes _filterAndModeButton, so it must run before the button is added to the row below; the
    // row's layout then moves the button from the window to `tools`.
    buildFilterMenu();
    _searchText = new RVSearchField(tools);
    _searchText->setObjectName("searchText");
    _searchText->setMaximumWidth(240);
    toolRow->addWidget(_filterAndModeButton);
    toolRow->addStretch(1);
    toolRow->addWidget(_searchText);
    column->addWidget(tools);

    _splitView = new QSplitter(Qt::Horizontal, content);
    _splitView->setObjectName("splitView");
    _splitView->setChildrenCollapsible(false);
    _splitView->setHandleWidth(1);
    _tagsView = makeHolder("tagsView", _splitView);
    _tasksView = new QWidget(_splitView);
    _tasksView->setObjectName("tasksView");
    // placePanes() casts this layout to QGridLayout; a grid lets the task list and the empty-list
    // label share cell 0, 0.
    auto* taskCell = new QGridLayout(_tasksView);
    taskCell->setContentsMargins(0, 0, 0, 0);
    _splitView->addWidget(_tagsView);
    _splitView->addWidget(_tasksView);
    // Only the task pane grows with the window.
    _splitView->setStretchFactor(0, 0);
    _splitView->setStretchFactor(1, 1);
    _splitView->setSizes({tagPanelWidth, defaultSize.width() - tagPanelWidth});
    column->addWidget(_splitView, 1);

    _tSearchView = makeHolder("tSearchView", content);
    // Hidden, it takes no space, so the splitter gets the full height under the tool row.
    _tSearchView->hide();
    column->addWidget(_tSearchView, 1);

    _emptyLabel = new QLabel(_tasksView);
    _emptyLabel->setObjectName("emptyLabel");
    _emptyLabel->setAlignment(Qt::AlignCenter);
    // The label lies over the list, so clicks must pass through it.
    _emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _emptyLabel->hide();
    taskCell->addWidget(_emptyLabel, 0, 0);
    return content;
}

void KavoMainWindow::placeSpeedLimitButton(QWidget* button)
{
    button->setParent(_toolRow->parentWidget());
    // Goes right after the pop-up, and so before the stretch that pushes the search field to the
    // right.
    _toolRow->insertWidget(_toolRow->indexOf(_filterAndModeButton) + 1, button);
}

void KavoMainWindow::placePanes(QWidget* tagPanel, QWidget* taskList)
{
    _tagsView->layout()->addWidget(tagPanel);
    static_cast<QGridLayout*>(_tasksView->layout())->addWidget(taskList, 0, 0);
    // The list came into the pane after the label and would otherwise cover it.
    _emptyLabel->raise();
}

// Compares the tag kept as each action's data; the first match wins. An action without data reads
// as 0, the tag of the FilterCaptionAll item.
QAction* KavoMainWindow::filterItem(int tag) const
{
    for (QAction* item : _filterMenu->actions()) {
        if (item->data().toInt() == tag)
            return item;
    }
    return nullptr;
}

void KavoMainWindow::layoutUrlView()
{
    const int width = this->width();
    const int barHeight = titleBarView()->height();
    // At 900 px wide, x = 450 - 225 = 225 and the width is 450. With a bar of 40 px, y = 40 - 6 -
    // 24 = 10.
    _urlView->setGeometry(width / 2 - width / 4, barHeight - urlViewBottomGap - urlViewHeight, width / 2,
                          urlViewHeight);
}

void KavoMainWindow::resizeEvent(QResizeEvent* event)
{
    KavoCustomWindow::resizeEvent(event);
    // The URL view is placed by hand, so each resize must compute its place again.
    layoutUrlView();
}

void KavoMainWindow::changeEvent(QEvent* event)
{
    KavoCustomWindow::changeEvent(event);
    // The event also comes when the window loses activation; only gaining it is reported.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit activated();
}

void KavoMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit escapePressed();
        event->accept();
        return;
    }
    KavoCustomWindow::keyPressEvent(event);
}
