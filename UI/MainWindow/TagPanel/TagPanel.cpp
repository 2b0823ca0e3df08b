/*
 * Joins the tag table's selection to the face's selected tags and turns task drops into tag
 * assignments. _rowViews holds one presenter for each model row, so a model reload must be
 * followed by rebuildRowViews. A user's selection change goes through selectionChanged to
 * getSelectegTags, which stores it, and selectionSettled, which also reports it; while the mouse
 * button is down the report waits for Table's release. Code that selects rows itself sets _quiet
 * first, then stores or reports the outcome on its own.
 */
#include "UI/MainWindow/TagPanel/TagPanel.h"

#include "App/Seams/TagPanelFace.h"
#include "Model/Records/TaskStates.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TagDragData.h"
#include "UI/MainWindow/TagPanel/RVTagView.h"
#include "UI/MainWindow/TagPanel/TagListModel.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

constexpr int panelWidth = 180;
// The band at a row's top and bottom edges where a drop falls between rows.
constexpr int betweenRowsMargin = 4;

bool carries(const RVTask& task, const RVTag::Ptr& tag)
{
    const std::vector<RVTag::Ptr> tags = task.tags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Task ids and nothing else: a drag of tags (or anything malformed) is not a drop of tasks.
bool carriesTasksOnly(const QMimeData* data)
{
    return data && !data->hasFormat(TagDragData::tagMimeType) && TagDragData::taskUids(*data).has_value();
}

} // namespace

// Draws rows from the panel's presenters, not from the model index, because the selected and
// highlight flags live only in the presenters.
class TagPanel::RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TagPanel& panel) : QStyledItemDelegate(&panel), _panel(panel) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const KavoTagView* view = _panel.rowView(index.row());
        if (!view)
            return;
        if (view->isHighlight) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(KavoTagView::selectedTextColor());
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 4, 4);
            painter->restore();
        }
        view->paint(*painter, option.rect, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {panelWidth, KavoTagView::rowHeight};
    }

private:
    TagPanel& _panel;
};

// The table: drops of tasks on a row, and the selection reported when the mouse button comes up.
class TagPanel::Table : public QListView {
public:
    explicit Table(TagPanel& panel) : QListView(&panel), _panel(panel)
    {
        setDragDropMode(QAbstractItemView::DropOnly);
        setDragEnabled(false);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setUniformItemSizes(true);
        setFrameShape(QFrame::NoFrame);
    }

    bool pressed = false;

    // The row a drop at `pos` lands on; none between rows or below the last.
    std::optional<int> dropRow(const QPoint& pos) const
    {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return std::nullopt;
        const QRect rect = visualRect(index);
        // With a row from y 0 to 22, drops count from 4 to 18; 3 and 19 fall between rows.
        if (pos.y() < rect.top() + betweenRowsMargin || pos.y() > rect.bottom() - betweenRowsMargin)
            return std::nullopt;
        return index.row();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Set before the base call, since that call can change the selection and selectionChanged
        // reads the flag during it.
        pressed = true;
        QListView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base call may still change the selection, so the flag drops only afterwards and such
        // a change joins the same single report.
        QListView::mouseReleaseEvent(event);
        pressed = false;
        if (std::exchange(_panel._changedWhilePressed, false))
            _panel.selectionSettled();
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (carriesTasksOnly(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        const QModelIndex under = indexAt(pos);
        _panel.highlightRow(under.isValid() ? std::optional(under.row()) : std::nullopt);
        if (carriesTasksOnly(event->mimeData()) && dropRow(pos)) {
            // Copy is set whatever action the source proposed, so the source is not told that its
            // tasks were moved away.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        _panel.highlightRow(std::nullopt);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        // Qt sends no leave event after a drop, so the highlight must be cleared here, on the
        // refused path too.
        _panel.highlightRow(std::nullopt);
        const std::optional<int> row = dropRow(event->position().toPoint());
        if (!row || !event->mimeData()) {
            event->ignore();
            return;
        }
        _panel.dropTasks(*event->mimeData(), *row);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    TagPanel& _panel;
};

TagPanel::TagPanel(TagPanelFace& face, std::function<void()> deselectAllTasks, QWidget* parent)
    : QWidget(parent), _face(face), _deselectAllTasks(std::move(deselectAllTasks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(Localized::text("Tags"), this);
    caption->setObjectName("tagsCaption");
    caption->setContentsMargins(10, 0, 0, 0);
    QFont captionFont = caption->font();
    captionFont.setPixelSize(11);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    layout->addWidget(caption);

    _model = new TagListModel(this);
    auto* table = new Table(*this);
    table->setModel(_model);
    table->setItemDelegate(new RowDelegate(*this));
    _table = table;
    layout->addWidget(_table);
    // setModel creates the selection model, so the connection has to come after it; setting
    // another model later would lose it.
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    setMinimumWidth(panelWidth);
    setMaximumWidth(panelWidth);

    _model->reload(_face.allTags());
    rebuildRowViews();
}

TagPanel::~TagPanel() = default;

const KavoTagView* TagPanel::rowView(int row) const
{
    return row >= 0 && size_t(row) < _rowViews.size() ? &_rowViews[size_t(row)] : nullptr;
}

void TagPanel::rebuildRowViews()
{
    // Fresh presenters start without their selected and highlight flags. getSelectegTags sets the
    // selected ones again, so a reload with rows selected must end in it.
    _rowViews.assign(size_t(_model->rowCount()), KavoTagView());
    for (int row = 0; row < _model->rowCount(); ++row) {
        KavoTagView& view = _rowViews[size_t(row)];
        view.kavoTag = _model->tagAt(row);
        view.setName(_model->data(_model->index(row), Qt::DisplayRole).toString());
        view.setCount(_model->countAt(row));
    }
}

void TagPanel::highlightRow(std::optional<int> row)
{
    for (size_t i = 0; i < _rowViews.size(); ++i)
        _rowViews[i].isHighlight = row && size_t(*row) == i;
    _table->viewport()->update();
}

std::vector<int> TagPanel::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : _table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no row order, and callers compare these lists with ==, so they
    // need a fixed one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TagPanel::selectRows(const std::vector<int>& rows, bool replace)
{
    // One select call takes all the rows, so selectionChanged fires at most once. With replace, an
    // empty list leaves nothing selected.
    QItemSelection selection;
    for (int row : rows)
        selection.select(_model->index(row), _model->index(row));
    _table->selectionModel()->select(selection,
                                     replace ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
}

// Copies the table's selection into the presenters, the face and the signal, so that all three
// agree. Rows 2 and 0, chosen in that order, give the tag of row 0, then that of row 2. It stores
// without telling the face that the selection changed; that is selectionSettled's part.
std::vector<RVTag::Ptr> TagPanel::getSelectegTags()
{
    const std::vector<int> rows = selectedRows();
    const std::set<int> chosen(rows.begin(), rows.end());
    std::vector<RVTag::Ptr> tags;
    for (size_t row = 0; row < _rowViews.size(); ++row) {
        _rowViews[row].isSelected = chosen.contains(int(row));
        if (_rowViews[row].isSelected && _rowViews[row].kavoTag)
            tags.push_back(_rowViews[row].kavoTag);
    }
    _table->viewport()->update();
    _face.selectTags(tags);
    emit tagsSelected(tags);
    return tags;
}

void TagPanel::selectionChanged()
{
    if (_quiet)
        return;
    if (static_cast<Table*>(_table)->pressed) {
        // Still choosing: follow along and clear the task list's selection, report when the button comes up.
        getSelectegTags();
        if (_deselectAllTasks)
            _deselectAllTasks();
        _changedWhilePressed = true;
        return;
    }
    selectionSettled();
}

void TagPanel::selectionSettled()
{
    const std::vector<RVTag::Ptr> tags = getSelectegTags();
    _face.selectedTagsChanged(tags);
}

// With rows A, B and C, A selected here and C selected in the face, both A and C end up selected.
// That differs from before, so it is reported, and the result is true.
bool TagPanel::reloadTagsTable()
{
    // Tags are remembered, not rows, because a model reset drops the selection and a tag may come
    // back in another row.
    std::vector<RVTag::Ptr> before;
    for (int row : selectedRows())
        before.push_back(_model->tagAt(row));

    _quiet = true;
    _model->reload(_face.allTags());
    rebuildRowViews();
    // _quiet keeps the selection steps below from reaching _face.selectTags, so this list is not
    // overwritten before its last use.
    const std::vector<RVTag::Ptr>& wanted = _face.selectedTags();
    // The reload keeps what was selected; the tag manager's selection is added to it.
    std::vector<int> keep;
    std::vector<int> reselect;
    for (int row = 0; row < _model->rowCount(); ++row) {
        const RVTag::Ptr tag = _model->tagAt(row);
        if (std::find(before.begin(), before.end(), tag) != before.end())
            keep.push_back(row);
        if (std::find(wanted.begin(), wanted.end(), tag) != wanted.end())
            reselect.push_back(row);
    }
    selectRows(keep, true);
    // With nothing selected in the face, the rows kept from before stay selected and are stored
    // there without a report.
    if (wanted.empty()) {
        _quiet = false;
        getSelectegTags();
        return false;
    }
    // None of the face's selected tags has a row any more, so the kept rows are deselected too.
    if (reselect.empty()) {
        _table->clearSelection();
        _quiet = false;
        selectionSettled();
        return false;
    }
    selectRows(reselect, false);
    _quiet = false;
    std::vector<RVTag::Ptr> after;
    for (int row : selectedRows())
        after.push_back(_model->tagAt(row));
    // Tags are compared, so a lone selected tag that only moved from row 3 to row 1 is stored but
    // not reported.
    if (after != before)
        selectionSettled();
    else
        getSelectegTags();
    return true;
}

void TagPanel::deselectTags()
{
    // With _quiet off this runs selectionChanged, which stores and reports; with no row selected
    // nothing happens.
    _table->clearSelection();
}

bool TagPanel::showHideTagsPanel()
{
    deselectTags();
    // isHidden is the panel's own state; isVisible would also be false while a parent is not
    // shown.
    const bool hide = !isHidden();
    setVisible(!hide);
    Platform::UserDefaults::standardUserDefaults().setObject(!hide, visibleKey);
    return hide;
}

void TagPanel::restoreVisibility()
{
    const Platform::Value stored = Platform::UserDefaults::standardUserDefaults().objectForKey(visibleKey);
    setVisible(stored.isAbsent() || stored.toBool());
}

void TagPanel::followTagView(const RVTagView& cell)
{
    connect(&cell, &RVTagView::pressedBesideTag, this, [this] {
        deselectTags();
        // Clearing an empty selection gives no signal, so the empty list is stored here in any
        // case.
        getSelectegTags();
    });
}

QSplitter* TagPanel::makeSplitView(QWidget* taskPane, QWidget* parent)
{
    auto* split = new QSplitter(Qt::Horizontal, parent);
    split->addWidget(this);
    split->addWidget(taskPane);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(0);
    split->handle(1)->setEnabled(false);
    return split;
}

void TagPanel::dropTasks(const QMimeData& data, int row)
{
    // The drop event does not repeat the check made on drag enter and move, so the data is checked
    // here.
    if (data.hasFormat(TagDragData::tagMimeType))
        return;
    std::optional<std::vector<uint32_t>> uids = TagDragData::taskUids(data);
    const RVTag::Ptr tag = _model->tagAt(row);
    if (!uids || !tag)
        return;
    // Several rows dragged at once travel as the selection; a row dragged from outside the selection is alone.
    const std::vector<uint32_t> selected = _face.selectedTaskUids();
    const auto isSelected = [&](uint32_t uid) {
        return std::find(selected.begin(), selected.end(), uid) != selected.end();
    };
    // With tasks 1, 2 and 3 selected, dragging 2 tags all three, while dragging 5 tags only 5.
    if (selected.size() > uids->size() && std::all_of(uids->begin(), uids->end(), isSelected))
        uids = selected;

    for (uint32_t uid : *uids) {
        const RVTask::Ptr task = _face.taskWithUid(uid);
        // Unknown ids are passed over, and a task that has the tag already is neither linked nor
        // added to the completed ones again.
        if (!task || carries(*task, tag))
            continue;
        task->addTagsObject(tag);
        tag->addTasksObject(task);
        if (task->stateValue() == TaskState::finished)
            tag->addCompletedTask(task);
    }

    reloadTagsTable();
    std::set<std::string> names;
    for (const RVTag::Ptr& selectedTag : _face.selectedTags())
        names.insert(selectedTag->name().value_or(""));
    if (names.empty())
        return;
    std::vector<int> rows;
    // Rows are matched by name, so tags that share a name are selected together: with "Work"
    // selected in row 1 and another "Work" in row 4, both end up selected and the change is
    // reported.
    for (int r = 0; r < _model->rowCount(); ++r)
        if (names.contains(_model->tagAt(r)->name().value_or("")))
            rows.push_back(r);
    const std::vector<int> before = selectedRows();
    _quiet = true;
    selectRows(rows, true);
    _quiet = false;
    if (selectedRows() != before)
        selectionSettled();
}
