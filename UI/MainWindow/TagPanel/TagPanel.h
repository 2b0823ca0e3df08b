#pragma once
// The tag panel, the left pane of the main window: the caption "Tags" over a table of 23-px tag rows. Selecting
// tags narrows the task list; tasks dropped on a row get that tag. The panel mirrors its selection into the tag
// manager's selected tags, asking through its face, and keeps its visibility in the user default "VisibleTagsPanel".
// Main thread only.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "UI/MainWindow/TagPanel/KavoTagView.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QListView;
class QMimeData;
class QSplitter;
class RVTagView;
class TagListModel;
class TagPanelFace;

class TagPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char visibleKey[] = "VisibleTagsPanel";

    // `face` must outlive the panel; `deselectAllTasks`, when given, clears the task list's selection.
    TagPanel(TagPanelFace& face, std::function<void()> deselectAllTasks, QWidget* parent = nullptr);
    ~TagPanel() override;

    // Reloads the rows and reselects the tag manager's selected tags that still exist. False when none was
    // selected (selection left alone) or none is left (then deselected, and the change reported).
    bool reloadTagsTable();
    // The selected rows' tags in row order, stored as the tag manager's selection.
    std::vector<RVTag::Ptr> getSelectegTags();
    void deselectTags();
    // Deselects, shows a hidden panel or hides a shown one, and stores the choice; true when now hidden.
    bool showHideTagsPanel();
    // The stored choice, at start-up (shown when never stored).
    void restoreVisibility();
    // A press beside `cell`'s chip deselects every tag and stores the empty selection, for as long as both live.
    void followTagView(const RVTagView& cell);

    // The split view of the main window: this panel keeps its width, only `taskPane` resizes, and the divider
    // cannot be dragged.
    QSplitter* makeSplitView(QWidget* taskPane, QWidget* parent);

    // The drop of tasks on the row; the ids come from the drag, widened to the task list's selection only when
    // every dragged task is selected.
    void dropTasks(const QMimeData& data, int row);

    QListView* table() const { return _table; }
    TagListModel* model() const { return _model; }
    // The row presenter, kept for every row.
    const KavoTagView* rowView(int row) const;
    // Drop highlight follows the row under a drag; nullopt clears it.
    void highlightRow(std::optional<int> row);

signals:
    // The selected rows' tags, in row order, were stored as the tag manager's selection (getSelectegTags).
    void tagsSelected(const std::vector<RVTag::Ptr>& tags);

private:
    class Table;
    class RowDelegate;
    friend class Table;

    void rebuildRowViews();
    void selectionChanged();
    void selectionSettled();
    std::vector<int> selectedRows() const;
    void selectRows(const std::vector<int>& rows, bool replace);

    TagPanelFace& _face;
    std::function<void()> _deselectAllTasks;
    QListView* _table = nullptr;
    TagListModel* _model = nullptr;
    std::vector<KavoTagView> _rowViews;
    // Selection changes made by the panel itself report once, at the end.
    bool _quiet = false;
    // A selection change while the mouse is down reports when the button comes up.
    bool _changedWhilePressed = false;
};
