/*
 * Keeps the task list's view, presenters and selection in step with the visible tasks. A change
 * arrives as a signal from the visible list, refreshes the row's presenter if there is one, and
 * reaches the view as a data change from the model. The view and its delegate are handed this
 * object, whose row methods make a presenter the first time its row is asked for. Presenters and
 * selection are keyed by task id because row numbers shift; rows are looked up from ids when the
 * view needs them.
 */
#include "UI/MainWindow/TaskList/TaskListManager.h"

#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/RecordPaths.h"
#include "UI/MainWindow/TaskList/TaskRowDelegate.h"

#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <unordered_set>

TaskListManager::TaskListManager(const VisibleTasks& rows, QWidget* parent, std::chrono::milliseconds pictureRecheckAge)
    : _model(rows), _view(new RVTaskOutlineView(*this, parent)), _rows(rows), _pictures(_model, pictureRecheckAge)
{
    // Straight from the visible list, which knows these rows stay where they are.
    connect(&rows, &VisibleTasks::rowsChanged, this, [this](const std::vector<uint32_t>& uids) {
        for (uint32_t uid : uids)
            updateTaskWithUid(uid, false);
    });
    // After the model, which was connected first. A row moves because its task changed: its look follows too.
    connect(&rows, &VisibleTasks::rowMoved, this, [this](int, int to) {
        // The model may have answered the same signal with a reset to a list of another length, so
        // the row is checked before its id is read.
        if (to >= _model.rowCount())
            return;
        const uint32_t uid = _model.uidAt(to);
        updateTaskWithUid(uid, false);
        Q_EMIT taskMoved(uid);
    });
    // setModel creates the selection model, so the connection to its selectionChanged has to come
    // after this.
    _view->setModel(&_model);
    _view->setItemDelegate(new TaskRowDelegate(*this, *_view));
    _hooks.rows.openFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    connect(_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TaskListManager::selectionDidChange);
    connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TaskListManager::keepShownPresenters);
    // The presenter takes the new picture before the model asks for a repaint, so that the paint
    // finds it there.
    connect(&_pictures, &TaskPictures::pictureChanged, this, [this](uint32_t uid) {
        if (RVTaskView* presenter = getViewByUID(uid))
            if (RVTask::Ptr task = _model.taskWithUid(uid))
                presenter->updatePicture(*task);
        _model.pictureChanged(uid);
    });
}

TaskListManager::~TaskListManager()
{
    // Done here because the view holds this object and the model, and the members are destroyed
    // only after this body. If the parent widget deleted the view earlier, the QPointer is null
    // and the delete does nothing.
    delete _view;
}

void TaskListManager::reloadData()
{
    // From another thread the reload is queued, and the visible rows are read when it runs, not
    // when it was asked for.
    if (QThread::currentThread() == thread())
        reloadNow();
    else
        QMetaObject::invokeMethod(this, &TaskListManager::reloadNow, Qt::QueuedConnection);
}

void TaskListManager::reloadNow()
{
    // A copy, because deselectAll runs selectionDidChange, which empties _selectedUids.
    // Deselecting comes before setTasks because a model reset clears the selection without a
    // signal, and listeners would not hear of it.
    const std::vector<uint32_t> kept = _selectedUids;
    deselectAll();
    _presenters.clear();
    _model.setTasks(_rows.visibleRows());
    if (!kept.empty())
        setSelectedTasks(kept);
}

void TaskListManager::updateTaskWithUid(uint32_t uid, bool force)
{
    // A row without a presenter gets just the repaint request: presenterForRow builds one from the
    // task's current state when asked.
    const auto found = _presenters.find(uid);
    if (found != _presenters.end()) {
        RVTask::Ptr task = _model.taskWithUid(uid);
        if (!task)
            return;
        found->second->updateTask(*task, force);
    }
    _model.taskChanged(uid);
}

void TaskListManager::deselectAll()
{
    _view->clearSelection();
}

std::vector<RVTask::Ptr> TaskListManager::getSelectedTasks() const
{
    std::vector<RVTask::Ptr> tasks;
    for (uint32_t uid : _selectedUids)
        if (RVTask::Ptr task = _model.taskWithUid(uid))
            tasks.push_back(std::move(task));
    return tasks;
}

void TaskListManager::setSelectedTasks(const std::vector<uint32_t>& uids)
{
    std::vector<int> rows;
    for (uint32_t uid : uids)
        if (const int row = _model.rowOfUid(uid); row >= 0)
            rows.push_back(row);
    if (rows.empty())
        return;
    // Once sorted, neighbouring rows are joined, so a long run costs one range: rows 2, 3, 4 and 7
    // become 2 to 4 and 7 to 7.
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (size_t first = 0; first < rows.size();) {
        size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        selection.select(_model.index(rows[first]), _model.index(rows[last]));
        first = last + 1;
    }
    // One call for the whole selection, so selectionDidChange runs once with the final rows and
    // not once per range.
    _view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TaskListManager::selectAndShow(const std::vector<uint32_t>& uids)
{
    setSelectedTasks(uids);
    // Searched from the back, so ids at the end that are not shown are passed over.
    for (auto uid = uids.rbegin(); uid != uids.rend(); ++uid) {
        if (const int row = _model.rowOfUid(*uid); row >= 0) {
            _view->scrollTo(_model.index(row));
            return;
        }
    }
}

std::vector<RVTask::Ptr> TaskListManager::getSelectedTasksForQL() const
{
    std::vector<RVTask::Ptr> tasks;
    for (RVTask::Ptr& task : getSelectedTasks()) {
        const std::string path = RecordPaths::expandTilde(task->targetFilePath().value_or(""));
        if (!path.empty() && QFileInfo::exists(QString::fromStdString(path)))
            tasks.push_back(std::move(task));
    }
    return tasks;
}

std::optional<uint32_t> TaskListManager::clickedTask() const
{
    return _clickedRow < 0 ? std::nullopt : _clickedUid;
}

QRect TaskListManager::rectForBeginQuickLookPanel() const
{
    const QRect row = _view->rectForSelectedRow();
    if (row.isNull() || !row.intersects(_view->viewport()->rect()))
        return {};
    // The icon's place within the row: for a row whose top is at y = 100 in the viewport, a 38
    // pixel square at (32, 111), then moved to screen coordinates.
    const QRect icon(row.topLeft() + QPoint(32, 11), QSize(38, 38));
    return QRect(_view->viewport()->mapToGlobal(icon.topLeft()), icon.size());
}

RVTaskView* TaskListManager::getViewByUID(uint32_t uid) const
{
    const auto found = _presenters.find(uid);
    return found == _presenters.end() ? nullptr : found->second.get();
}

RVTaskView* TaskListManager::presenterForRow(int row)
{
    if (row < 0 || row >= _model.rowCount())
        return nullptr;
    const uint32_t uid = _model.uidAt(row);
    if (RVTaskView* shown = getViewByUID(uid))
        return shown;
    RVTask::Ptr task = _model.taskWithUid(uid);
    if (!task)
        return nullptr;
    // The presenter keeps a reference to _hooks.rows, not a copy, so functions set later through
    // hooks() reach presenters already made.
    auto presenter = std::make_unique<RVTaskView>(uid, _hooks.rows);
    presenter->setTask(*task);
    // The presenter sits behind its own pointer, so the address returned survives growth of the
    // map, but not a scroll that hides the row or a reload.
    return _presenters.emplace(uid, std::move(presenter)).first->second.get();
}

RVTask::Ptr TaskListManager::taskForRow(int row) const
{
    if (row < 0 || row >= _model.rowCount())
        return nullptr;
    return _model.taskWithUid(_model.uidAt(row));
}

void TaskListManager::rowPainted(int row)
{
    if (row < 0 || row >= _model.rowCount())
        return;
    const uint32_t uid = _model.uidAt(row);
    // Pictures are asked for only where the presenter shows an icon, so painting other rows never
    // looks at a file.
    const RVTaskView* presenter = getViewByUID(uid);
    if (!presenter || !presenter->look().iconVisible)
        return;
    if (RVTask::Ptr task = _model.taskWithUid(uid))
        _pictures.rowPainted(uid, *task, RVTaskView::iconRect().size());
}

void TaskListManager::rowChanged(int row)
{
    if (row >= 0 && row < _model.rowCount())
        _model.taskChanged(_model.uidAt(row));
}

void TaskListManager::contextMenuRequested(int row, QPoint globalPosition)
{
    // Stored before the signal and the menu, so that both can read clickedTask. The id is kept as
    // well as the row, so the answer still names the same task after rows have moved.
    _clickedRow = row;
    _clickedUid = row >= 0 ? std::optional<uint32_t>(_model.uidAt(row)) : std::nullopt;
    Q_EMIT taskClicked();
    if (!_hooks.menuForEvent)
        return;
    // popup returns at once and does not take the menu over, so the menu has to outlive this call.
    if (QMenu* menu = _hooks.menuForEvent(globalPosition))
        menu->popup(globalPosition);
}

void TaskListManager::quickLookRequested()
{
    if (_hooks.quickLookAction)
        _hooks.quickLookAction();
}

void TaskListManager::selectionDidChange()
{
    // The selection model gives its indexes in no promised order; sorting the rows puts the ids in
    // display order, which makes front() below the topmost selected task.
    std::vector<int> rows;
    for (const QModelIndex& index : _view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    _selectedUids.clear();
    _selectedUids.reserve(rows.size());
    for (int row : rows)
        _selectedUids.push_back(_model.uidAt(row));

    if (!_selectedUids.empty()) {
        if (_hooks.quickLookReload)
            _hooks.quickLookReload();
    } else if (_hooks.quickLookOrderOut) {
        _hooks.quickLookOrderOut();
    }
    if (_hooks.selectedTaskDidChange)
        _hooks.selectedTaskDidChange(_selectedUids.empty() ? std::nullopt
                                                           : std::optional<uint32_t>(_selectedUids.front()));
    Q_EMIT selectionChanged();
}

void TaskListManager::keepShownPresenters()
{
    const int count = _model.rowCount();
    if (count == 0) {
        _presenters.clear();
        return;
    }
    // The rows at the viewport's top and bottom edges bound what is shown. With rows 50 high and a
    // viewport of 500 scrolled by 200, y = 0 and y = 499 hit rows 4 and 13. Below a short list
    // there is no row at the bottom edge, and the last row is taken.
    const QModelIndex top = _view->indexAt(QPoint(0, 0));
    const QModelIndex bottom = _view->indexAt(QPoint(0, _view->viewport()->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : count - 1;
    for (auto it = _presenters.begin(); it != _presenters.end();) {
        // A task no longer listed gives row -1, which is below any first row, so its presenter
        // goes too.
        const int row = _model.rowOfUid(it->first);
        if (row < first || row > last)
            it = _presenters.erase(it);
        else
            ++it;
    }
}
