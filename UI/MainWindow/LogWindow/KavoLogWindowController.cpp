/*
 * Builds the log window and keeps its table in step with one task's log. setTask() stores only the
 * uid; task() looks the record up each time, for the model, the refresh, the copying and the
 * saving. setTask() loads no lines: reloadLog() does that and notes whose they are. The window's
 * events come through eventFilter(), which starts and stops the timer, runs the closing steps and
 * sends the copy and cancel keys to performAction(), the same entry the Cancel button uses.
 */
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"

#include "Model/Records/RVUrl.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/FileDialogs.h"
#include "UI/Controls/HelpButton.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/ProgramInfo.h"
#include "UI/MainWindow/LogWindow/LogTableModel.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

KavoLogWindowController::KavoLogWindowController(Seams seams, QObject* parent)
    : QObject(parent), _seams(std::move(seams))
{
    // The model must exist before buildWindow() hands it to the table. It gets a lookup, not a
    // task, so a later setTask() needs no new model.
    _model = std::make_unique<LogTableModel>([this] { return task(); });
    _logRefreshTimer.setInterval(refreshIntervalMs);
    connect(&_logRefreshTimer, &QTimer::timeout, this, &KavoLogWindowController::logRefresh);
    buildWindow();
}

KavoLogWindowController::~KavoLogWindowController()
{
    // Without the filters, events sent while the window is destroyed cannot reach
    // windowWillClose() and call showMainWindow. Members are destroyed in reverse order, _model
    // before _window, so the window is reset by hand.
    ActionRouter::setWindowController(_window.get(), nullptr);
    _window->removeEventFilter(this);
    _logTable->removeEventFilter(this);
    // The table goes before its model.
    _window.reset();
}

void KavoLogWindowController::buildWindow()
{
    _window = std::make_unique<QWidget>();
    _window->setWindowTitle(Localized::text("logWndCaption"));
    _window->resize(640, 360);
    _window->setMinimumSize(320, 160);
    // The window's title is the same for every task: the line above the lines says whose they are.
    _taskName = new QLabel(_window.get());
    _taskName->setContentsMargins(8, 6, 8, 6);
    // A file name holding tags could otherwise be shown as rich text.
    _taskName->setTextFormat(Qt::PlainText);
    _logTable = new QTableView(_window.get());
    _logTable->setModel(_model.get());
    _logTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    _logTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _logTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _logTable->setAlternatingRowColors(true);
    _logTable->setShowGrid(false);
    _logTable->setWordWrap(false);
    _logTable->verticalHeader()->hide();
    _logTable->verticalHeader()->setDefaultSectionSize(20);
    _logTable->horizontalHeader()->hide();
    _logTable->horizontalHeader()->setStretchLastSection(true);
    _logTable->setColumnWidth(LogTableModel::dateColumn, 70);
    _logTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_logTable, &QWidget::customContextMenuRequested, this, &KavoLogWindowController::tableContextMenuRequested);
    // Below the table: help at the left, Cancel (which closes, as Escape does) at the right.
    _helpButton = new KavoHelpButton(_window.get());
    connect(_helpButton, &QAbstractButton::clicked, this, [] { ProgramInfo::showHelpAction(); });
    _cancelButton = new QPushButton(Localized::text("CancelButton"), _window.get());
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _cancelButton->setFocusPolicy(Qt::NoFocus);
    connect(_cancelButton, &QAbstractButton::clicked, this,
            [this] { performAction(StandardAction::cancel, _cancelButton); });
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 8);
    buttons->addWidget(_helpButton);
    buttons->addStretch(1);
    buttons->addWidget(_cancelButton);
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_taskName);
    layout->addWidget(_logTable, 1);
    layout->addLayout(buttons);
    _window->setFocusProxy(_logTable);

    _logMenu = std::make_unique<QMenu>();
    _logMenu->addAction(Localized::text("LogMenu_Copy"), this, &KavoLogWindowController::copyLogLinesToPasteboard);
    _logMenu->addAction(Localized::text("LogMenu_Copy_full_log"), this,
                        &KavoLogWindowController::copyFullLogToPasteboard);
    _logMenu->addAction(Localized::text("LogMenu_Save_log_to_file"), this, &KavoLogWindowController::saveToFileAction);
    connect(_logMenu.get(), &QMenu::aboutToShow, this, &KavoLogWindowController::menuWillOpen);

    ActionRouter::setWindowController(_window.get(), this);
    _window->installEventFilter(this);
    _logTable->installEventFilter(this);
}

QAbstractButton* KavoLogWindowController::helpButton() const
{
    return _helpButton;
}

QAbstractButton* KavoLogWindowController::cancelButton() const
{
    return _cancelButton;
}

RVTask::Ptr KavoLogWindowController::task() const
{
    return _hasTask && _seams.taskWithUID ? _seams.taskWithUID(_uid) : nullptr;
}

// A null task leaves _uid as it was and clears only _hasTask. The signal is sent even when the
// same task is set again.
void KavoLogWindowController::setTask(const RVTask::Ptr& task)
{
    _hasTask = task != nullptr;
    if (task)
        _uid = task->uidValue();
    emit showedChanged();
}

bool KavoLogWindowController::isWindowKey() const
{
    return _window->isVisible() && _window->isActiveWindow();
}

void KavoLogWindowController::showWindow()
{
    // The flag and the signal precede show(), so a listener finds isWindowShowed() true while the
    // widget may still be hidden. The Show event then starts the timer.
    _isWindowShowed = true;
    emit showedChanged();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void KavoLogWindowController::close()
{
    _window->close();
}

void KavoLogWindowController::reloadLog()
{
    startRefreshTimer();
    _clickedRow = -1;
    // Lines chosen in another task's log mean nothing here.
    const std::optional<uint32_t> shown = _hasTask ? std::optional(_uid) : std::nullopt;
    // Reloading uid 7 after 7 keeps the selection; going from 7 to 9, or to no task, clears it
    // before reloadTable() could carry the row numbers over.
    if (shown != _loadedUid)
        _logTable->clearSelection();
    _loadedUid = shown;
    showTaskName();
    reloadTable();
}

// The name the task list shows for the download, else its address.
void KavoLogWindowController::showTaskName()
{
    // A task that is not an RVUrl gives a null cast, and both the name and the tooltip go blank.
    const auto url = std::dynamic_pointer_cast<RVUrl>(task());
    QString name = url ? QString::fromStdString(url->targetFileNameRepresentation()) : QString();
    if (name.isEmpty() && url)
        name = QString::fromStdString(url->urlValue());
    _taskName->setText(name);
    _taskName->setToolTip(url ? QString::fromStdString(url->urlValue()) : QString());
}

void KavoLogWindowController::reloadTable()
{
    // The selected row numbers stay selected, as far as the new lines reach.
    const QModelIndexList selected = _logTable->selectionModel()->selectedRows();
    // Rows are saved as plain numbers because model indexes must not be kept across a model
    // change. With rows 2 and 9 selected and 5 lines after the reload, only row 2 is selected
    // again.
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(index.row());
    _model->reload();
    QItemSelection kept;
    // Each row is selected over all its columns, since selectedRows() counts only rows selected in
    // full.
    for (int row : rows)
        if (row < _model->rowCount())
            kept.select(_model->index(row, 0), _model->index(row, LogTableModel::columnCount_ - 1));
    _logTable->selectionModel()->select(kept, QItemSelectionModel::Select);
}

// The isActive() test matters: start() on a running timer would begin its interval anew and delay
// the next refresh.
void KavoLogWindowController::startRefreshTimer()
{
    // A hidden window polls nothing; showing it starts the timer again.
    if (_window->isVisible() && !_logRefreshTimer.isActive())
        _logRefreshTimer.start();
}

void KavoLogWindowController::logRefresh()
{
    const RVTask::Ptr shown = task();
    // With no new lines nothing is touched, so the reader's scroll position holds; new lines
    // scroll the table to its end. The flag is cleared last, once the table has been reloaded.
    if (!shown || !shown->needRefreshLog())
        return;
    reloadTable();
    _logTable->scrollToBottom();
    shown->setNeedRefreshLog(false);
}

// Runs from the event filter, before the window itself handles its Close event, so the main window
// is asked for before this one is hidden.
void KavoLogWindowController::windowWillClose()
{
    _logRefreshTimer.stop();
    _isWindowShowed = false;
    emit showedChanged();
    if (_seams.showMainWindow)
        _seams.showMainWindow();
}

// ---- Copy and save ----

void KavoLogWindowController::copyLogLinesToPasteboard()
{
    std::vector<int> rows;
    for (const QModelIndex& index : _logTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Selected rows may come in the order they were picked; sorting copies rows 5 and 2 as 2, 5,
    // the log's order.
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && _clickedRow >= 0)
        rows.push_back(_clickedRow);
    std::string lines;
    if (const RVTask::Ptr shown = task()) {
        const std::vector<KavoLogItem>& log = shown->downloadLog();
        // The log is read afresh and may be shorter than the table, hence the range test. The
        // textLine() results are joined with no separator added.
        for (int row : rows)
            if (size_t(row) < log.size())
                lines += log[size_t(row)].textLine();
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(lines));
}

void KavoLogWindowController::copyFullLogToPasteboard()
{
    if (const RVTask::Ptr shown = task())
        shown->saveLogToPasteboard();
}

QString KavoLogWindowController::suggestedLogFileName(const QDate& day)
{
    // Month and day have no leading zero: the fifth day of March gives Kavo3_3_5_, then the year
    // and .log.
    return QStringLiteral("Kavo3_%1.log").arg(day.toString(QStringLiteral("M_d_yyyy")));
}

void KavoLogWindowController::saveToFileAction()
{
    const QDate today = _seams.today ? _seams.today() : QDate::currentDate();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder).filePath(suggestedLogFileName(today));
    FileDialogs::shared().chooseSaveFile(_window.get(), suggested, [this](std::optional<QString> path) {
        // A panel closed with no path chosen is not a failure, so no warning follows.
        if (!path)
            return;
        // The task may have gone while the panel was open: nothing written is a failure too.
        const RVTask::Ptr shown = task();
        if (shown && shown->saveLogToFile(path->toStdString()))
            return;
        AlertRequest warning;
        warning.style = AlertRequest::Style::Warning;
        warning.messageText = Localized::text("msgLogNotSaved");
        warning.informativeText = Localized::textWithArguments("infoLogNotSaved", {*path});
        AlertPresenter::shared().beginSheet(_window.get(), warning, {});
    });
}

// ---- Menu, keys and window events ----

void KavoLogWindowController::menuWillOpen()
{
    const bool hasRows = _model->rowCount() > 0;
    for (QAction* item : _logMenu->actions())
        item->setEnabled(hasRows);
}

void KavoLogWindowController::tableContextMenuRequested(const QPoint& position)
{
    // row() is -1 for a click below the last line, which copyLogLinesToPasteboard() takes as no
    // row. The position is in viewport coordinates, so it is the viewport that maps it to the
    // screen.
    _clickedRow = _logTable->indexAt(position).row();
    _logMenu->popup(_logTable->viewport()->mapToGlobal(position));
}

// Must name the same actions as performAction() handles.
bool KavoLogWindowController::respondsToAction(StandardAction action) const
{
    return action == StandardAction::copy || action == StandardAction::cancel;
}

void KavoLogWindowController::performAction(StandardAction action, QObject*)
{
    if (action == StandardAction::copy)
        copyLogLinesToPasteboard();
    else if (action == StandardAction::cancel)
        close();
}

bool KavoLogWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses of both the window and the table are handled here; returning true stops the
    // event, so the table's own copy does not run. Other keys pass on.
    if (event->type() == QEvent::KeyPress) {
        // The table would copy only its current cell.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            performAction(StandardAction::copy, watched);
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            performAction(StandardAction::cancel, watched);
            return true;
        }
        return false;
    }
    // The table's own show and hide events must not drive the timer.
    if (watched != _window.get())
        return false;
    // Hide stops the timer but leaves _isWindowShowed alone; only Close runs the closing steps.
    // False is returned so that the window still handles the event.
    if (event->type() == QEvent::Show)
        _logRefreshTimer.start();
    else if (event->type() == QEvent::Hide)
        _logRefreshTimer.stop();
    else if (event->type() == QEvent::Close)
        windowWillClose();
    return false;
}
