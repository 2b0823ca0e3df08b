/*
 * Checks the file list of the main window from the bottom up: the nodes that describe files on
 * disk, the drag data made from them, the model that loads folders on demand, and the view and
 * cell that draw the rows. The node and model tests work on real files in a temporary folder,
 * while the view tests use OutlineFixture, whose nodes have made-up paths. Geometry is checked as
 * exact rectangles, and the stripes also as grabbed pixels.
 */
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include "Platform/PropertyList.h"
#include "UI/Controls/TagDragData.h"
#include "UI/MainWindow/FilesView/FilesModel.h"
#include "UI/MainWindow/FilesView/RVFileSystemItem.h"
#include "UI/MainWindow/FilesView/RVImageAndTextCell.h"
#include "UI/MainWindow/FilesView/RVOutlineView.h"

#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <set>

using namespace UiTest;
namespace fs = std::filesystem;

namespace {

class FilesViewTest : public UiFixture {
protected:
    TestSupport::TempDir dir{"files"};
};

TEST_F(FilesViewTest, NodesDescribeTheirFiles)
{
    dir.writeFile("folder/movie.mp4", std::string(2500, 'x'));
    dir.writeFile("folder/notes.txt", "hello");
    dir.makeDir("folder/inner");
    RVFileSystemItem folder{fs::path(dir.pathOf("folder"))};
    EXPECT_TRUE(folder.isExist);
    EXPECT_TRUE(folder.isDir);
    EXPECT_TRUE(folder.isSelectable);

    // getChildNodes() only hands back a listing: the folder does not keep it, so its own count
    // stays 0 below, and no child is linked to it. The model does that linking when it fetches.
    const std::vector<RVFileSystemItem::Ptr> children = folder.getChildNodes();
    std::set<QString> titles;
    for (const RVFileSystemItem::Ptr& child : children) {
        titles.insert(child->title());
        EXPECT_TRUE(child->parentNode.expired()) << "listing sets no parent";
    }
    EXPECT_EQ(titles, (std::set<QString>{"movie.mp4", "notes.txt", "inner"}));
    EXPECT_EQ(folder.numberOfChildNodes(), 0u);

    RVFileSystemItem movie{fs::path(dir.pathOf("folder/movie.mp4"))};
    RVFileSystemItem gone{fs::path(dir.pathOf("folder/gone.bin"))};
    RVFileSystemItem unreadable{fs::path(dir.pathOf("nowhere"))};
    EXPECT_TRUE(unreadable.getChildNodes().empty());
    EXPECT_FALSE(gone.isExist);

    const struct {
        const char* what;
        RVFileSystemItem* item;
        std::optional<int64_t> fileSize;
        QString size;
        bool knownKind;
        bool preview;
    } cases[] = {
        {"size on disk", &movie, std::nullopt, "2.50 KB", true, true},
        {"size given", &movie, 3'000'000, "3.00 MB", true, true},
        {"missing file", &gone, std::nullopt, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases share the movie node, so each sets the size again, and an empty value makes
        // the node use the size on disk. Units step by 1000: the 2500 bytes written above read as
        // 2.50 KB.
        c.item->fileSize = c.fileSize;
        EXPECT_EQ(c.item->fileSizeRepresentation(), c.size);
        EXPECT_EQ(c.item->fileKind() != "Unknown type", c.knownKind);
        EXPECT_EQ(c.item->previewItemURL().has_value(), c.preview);
        EXPECT_EQ(c.item->imageRepresentation() == RVFileSystemItem::missingImage, !c.preview);
        EXPECT_EQ(c.item->dateModifRepresentation().isEmpty(), !c.preview);
    }
}

TEST_F(FilesViewTest, ADragCarriesTheTaskIdsAndTheFiles)
{
    dir.writeFile("a.bin", "a");
    auto first = std::make_shared<RVFileSystemItem>(fs::path(dir.pathOf("a.bin")));
    first->uid = 7;
    // This file is never created; its node still takes its place in the drag, with id and address.
    auto second = std::make_shared<RVFileSystemItem>(fs::path(dir.pathOf("b.bin")));
    second->uid = 9;
    std::unique_ptr<QMimeData> data(RVFileSystemItem::mimeData({first, second}));
    EXPECT_EQ(TagDragData::taskUids(*data), (std::vector<uint32_t>{7, 9}));
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), dir.pathOf("a.bin"));
}

TEST_F(FilesViewTest, TheModelListsAFolderWhenOpened)
{
    dir.writeFile("root/one.txt", "1");
    dir.writeFile("root/sub/two.txt", "2");
    FilesModel model;
    model.setRoots({std::make_shared<RVFileSystemItem>(fs::path(dir.pathOf("root")))});
    const QModelIndex root = model.index(0, 0);
    EXPECT_TRUE(model.hasChildren(root));
    // hasChildren() says yes before anything is listed, so the folder can be opened, while the row
    // count stays 0 until fetchMore().
    EXPECT_EQ(model.rowCount(root), 0);
    ASSERT_TRUE(model.canFetchMore(root));
    model.fetchMore(root);
    EXPECT_FALSE(model.canFetchMore(root));
    // The two rows are one.txt and sub; two.txt lies a level deeper and is not fetched with them.
    ASSERT_EQ(model.rowCount(root), 2);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex child = model.index(row, 0, root);
        EXPECT_EQ(model.parent(child), root);
        EXPECT_EQ(model.itemAt(child)->parentNode.lock(), model.itemAt(root));
    }
}

// A view of `rows` group or plain rows, shown at 200x200.
struct OutlineFixture {
    // Makes one row per entry, a group where the entry is true. The nodes are filled in by hand,
    // so no file has to exist.
    explicit OutlineFixture(std::vector<bool> groups)
    {
        std::vector<RVFileSystemItem::Ptr> roots;
        for (size_t i = 0; i < groups.size(); ++i) {
            auto item = std::make_shared<RVFileSystemItem>();
            item->filePath = "/nowhere/item" + std::to_string(i);
            item->isSelectable = true;
            item->isGroup = groups[i];
            roots.push_back(item);
        }
        model.setRoots(std::move(roots));
        view.setModel(&model);
        view.setItemDelegate(&cell);
        view.setHeaderHidden(true);
        view.resize(200, 200);
        view.show();
    }
    // The model and the delegate come before the view so that they outlive it: members are
    // destroyed in reverse order, and a Qt view does not own either of them.
    FilesModel model;
    RVImageAndTextCell cell;
    RVOutlineView view;
};

TEST_F(FilesViewTest, StripesRunToTheBottomOfTheView)
{
    for (size_t rows : {size_t(0), size_t(3)}) {
        SCOPED_TRACE(rows);
        OutlineFixture f(std::vector<bool>(rows, false));
        // An empty model has no row to measure, and 18 is the height expected then. The bands past
        // the end are 2 px shorter: with no rows they are 16 high and start at 0, 16 and 32.
        const int height = rows ? f.view.visualRect(f.model.index(0, 0)).height() : 18;
        // Past the last row the rows go on 2 px lower each.
        const QRect firstBeyond = f.view.rectOfRowAssumingRowExists(int(rows));
        EXPECT_EQ(firstBeyond.top(), int(rows) * height);
        EXPECT_EQ(firstBeyond.height(), height - 2);
        EXPECT_EQ(f.view.rectOfRowAssumingRowExists(int(rows) + 2).top(), int(rows) * height + 2 * (height - 2));

        const QImage image = f.view.viewport()->grab().toImage();
        const QRect viewport = f.view.viewport()->rect();
        ASSERT_EQ(viewport.size(), image.size());
        const auto [first, count] = f.view.rowsInRectAssumingRowsCoverVisible(viewport);
        EXPECT_EQ(first, 0);
        const QRect last = f.view.rectOfRowAssumingRowExists(first + count - 1);
        // The last counted row must contain the bottom pixel line: fewer rows would leave a gap,
        // more would start below the view.
        EXPECT_GE(last.bottom(), viewport.bottom());
        EXPECT_LE(last.top(), viewport.bottom());

        for (int row = int(rows); row < int(rows) + 4; ++row) {
            const QRect rect = f.view.rectOfRowAssumingRowExists(row);
            EXPECT_TRUE(pixelNear(image, 100, rect.center().y(), RVOutlineView::stripeColor(row), 1)) << "row " << row;
        }
        EXPECT_TRUE(pixelNear(image, 100, viewport.bottom(), RVOutlineView::stripeColor(first + count - 1), 1));
    }
    EXPECT_EQ(RVOutlineView::stripeColor(1), QColor::fromRgbF(0.8, 0.8, 0.8));
}

TEST_F(FilesViewTest, GroupRowsSpanAndRefuseARightClick)
{
    OutlineFixture f({true, false, false});
    EXPECT_TRUE(f.view.isFirstColumnSpanned(0, {}));
    EXPECT_FALSE(f.view.isFirstColumnSpanned(1, {}));
    const QRect cell(40, 0, 100, 20);
    EXPECT_EQ(f.view.frameOfCell(0, cell), cell);
    f.view.setIsGrouping(true);
    // Grouping widens only the group row, and only to the left: its edge moves from 40 to 24 while
    // the right end stays, as 40 + 100 = 24 + 116.
    EXPECT_EQ(f.view.frameOfCell(0, cell), QRect(24, 0, 116, 20));
    EXPECT_EQ(f.view.frameOfCell(1, cell), cell);

    int menus = 0;
    QMenu menu;
    f.view.setMenuForEvent([&](QContextMenuEvent*, QTreeView*) {
        ++menus;
        return nullptr;
    });
    f.view.selectionModel()->select(f.model.index(2, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto rightClick = [&](int row) {
        // A negative row stands for the empty space: y 190 lies below the three rows of the 200 px
        // view.
        const QPoint at = row < 0 ? QPoint(100, 190) : f.view.visualRect(f.model.index(row, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(f.view.viewport(), &event);
    };
    const auto selectedRows = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : f.view.selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // The cases build on one another: selection and menu count carry over, so their order matters.
    // Row 2, selected above, has to survive the click on the group row and then the click on
    // itself.
    const struct {
        const char* what;
        int row;
        std::vector<int> selection;
        int menus;
    } cases[] = {
        {"on a group row nothing happens", 0, {2}, 0},
        {"on a selected row the selection stays", 2, {2}, 1},
        {"on another row it alone is selected", 1, {1}, 2},
        {"beside the rows everything is deselected", -1, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rightClick(c.row);
        EXPECT_EQ(selectedRows(), c.selection);
        EXPECT_EQ(menus, c.menus);
    }
}

TEST_F(FilesViewTest, CellAreasFollowTheImageStrip)
{
    // The image sits 3 px in and 2 px down, so it ends at 13 + 16 = 29, and the text begins at 31.
    // The title starts 10 px further right with the same width. A group's text is centred in
    // height: (24 - 13) / 2 rounds down to 5, giving y 25.
    const QRect bounds(10, 20, 200, 24);
    EXPECT_EQ(RVImageAndTextCell::titleRectForBounds(bounds, 16), QRect(41, 22, 181, 20));
    EXPECT_EQ(RVImageAndTextCell::imageRect(bounds, 16), QRect(13, 22, 16, 16));
    EXPECT_EQ(RVImageAndTextCell::textRectWithImage(bounds, 16), QRect(31, 22, 181, 20));
    EXPECT_EQ(RVImageAndTextCell::groupTextRect(bounds, 13), QRect(10, 25, 200, 13));

    RVImageAndTextCell cell;
    EXPECT_EQ(cell.textColor(application().palette()), application().palette().color(QPalette::Text));
    cell.setTxtColor(QColor(200, 0, 0));
    EXPECT_EQ(cell.textColor(application().palette()), QColor(200, 0, 0));
    // In the dark look white wins even over a colour set by hand.
    setDark(true);
    EXPECT_EQ(cell.textColor(application().palette()), QColor(Qt::white));
    setDark(false);
}

} // namespace
