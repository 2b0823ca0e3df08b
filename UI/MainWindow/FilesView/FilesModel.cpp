/*
 * Serves a tree of shared file nodes to Qt views. Each index carries a raw node pointer, while
 * ownership stays with _roots and the nodes' childNodes, so an index is usable only as long as its
 * node stays in the tree. Downward lookups go through childrenOf, upward ones through the node's
 * parentNode and indexOf, and both must agree on the same sibling list. Folders start unlisted;
 * the view asks canFetchMore and then fetchMore, which reads the folder and inserts the rows.
 */
#include "UI/MainWindow/FilesView/FilesModel.h"

#include "UI/Controls/Localized.h"
#include "UI/Controls/TagDragData.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtWidgets/QFileIconProvider>

#include <algorithm>
#include <set>

void FilesModel::setRoots(std::vector<RVFileSystemItem::Ptr> roots)
{
    beginResetModel();
    _roots = std::move(roots);
    // _listed holds raw pointers, and a new node could get the address of a freed one and wrongly
    // count as listed.
    _listed.clear();
    endResetModel();
}

RVFileSystemItem::Ptr FilesModel::itemAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    // The index holds only a raw pointer, so the shared pointer is looked up by row in the
    // parent's list.
    const std::vector<RVFileSystemItem::Ptr>& siblings = childrenOf(index.parent());
    return size_t(index.row()) < siblings.size() ? siblings[size_t(index.row())] : nullptr;
}

const std::vector<RVFileSystemItem::Ptr>& FilesModel::childrenOf(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return _roots;
    return static_cast<RVFileSystemItem*>(parent.internalPointer())->childNodes;
}

QModelIndex FilesModel::index(int row, int column, const QModelIndex& parent) const
{
    const std::vector<RVFileSystemItem::Ptr>& siblings = childrenOf(parent);
    if (row < 0 || size_t(row) >= siblings.size() || column < 0 || column >= columnCount_)
        return {};
    return createIndex(row, column, siblings[size_t(row)].get());
}

QModelIndex FilesModel::indexOf(const RVFileSystemItem* item) const
{
    if (!item)
        return {};
    const RVFileSystemItem::Ptr parent = item->parentNode.lock();
    // A node whose parentNode is unset or expired is searched among the roots; if it is not there
    // the index is invalid, which Qt reads as top level.
    const std::vector<RVFileSystemItem::Ptr>& siblings = parent ? parent->childNodes : _roots;
    const auto found = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == item; });
    return found == siblings.end() ? QModelIndex() : createIndex(int(found - siblings.begin()), 0, item);
}

QModelIndex FilesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const auto* item = static_cast<RVFileSystemItem*>(child.internalPointer());
    return indexOf(item->parentNode.lock().get());
}

int FilesModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the cells of column 0 have children.
    if (parent.column() > 0)
        return 0;
    return int(childrenOf(parent).size());
}

int FilesModel::columnCount(const QModelIndex&) const
{
    return columnCount_;
}

bool FilesModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !_roots.empty();
    const auto* item = static_cast<RVFileSystemItem*>(parent.internalPointer());
    // A folder claims children before it has been read, so that the view offers to expand it; one
    // that proves empty keeps claiming them.
    return parent.column() == 0 && (item->isDir || !item->childNodes.empty());
}

bool FilesModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || parent.column() != 0)
        return false;
    const auto* item = static_cast<RVFileSystemItem*>(parent.internalPointer());
    return item->isDir && std::find(_listed.begin(), _listed.end(), item) == _listed.end();
}

void FilesModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    RVFileSystemItem::Ptr item = itemAt(parent);
    // Marked before reading, so an empty or unreadable folder is not read again until setRoots.
    _listed.push_back(item.get());
    std::vector<RVFileSystemItem::Ptr> children = item->getChildNodes();
    if (children.empty())
        return;
    // getChildNodes leaves parentNode unset, and parent() needs it as soon as the rows are
    // announced.
    for (const RVFileSystemItem::Ptr& child : children)
        child->parentNode = item;
    // Row bounds are inclusive: three children give 0 to 2. An empty list would give 0 to -1,
    // hence the return above.
    beginInsertRows(parent, 0, int(children.size()) - 1);
    item->childNodes = std::move(children);
    endInsertRows();
}

QVariant FilesModel::data(const QModelIndex& index, int role) const
{
    const auto* item = index.isValid() ? static_cast<RVFileSystemItem*>(index.internalPointer()) : nullptr;
    if (!item)
        return {};
    if (role == IsGroupRole)
        return item->isGroup;
    if (role == Qt::DecorationRole && index.column() == nameColumn && !item->isGroup) {
        static QFileIconProvider icons;
        return item->isExist ? icons.icon(QFileInfo(item->imageRepresentation()))
                             : QIcon(RVFileSystemItem::missingImage);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case nameColumn:
        return item->title();
    case dateColumn:
        return item->dateModifRepresentation();
    case sizeColumn:
        return item->fileSizeRepresentation();
    case kindColumn:
        return item->fileKind();
    default:
        return {};
    }
}

QVariant FilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const titles[] = {"filesColumnName", "filesColumnDate", "filesColumnSize", "filesColumnKind"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount_)
        return {};
    return Localized::text(titles[section]);
}

Qt::ItemFlags FilesModel::flags(const QModelIndex& index) const
{
    const RVFileSystemItem::Ptr item = itemAt(index);
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (item->isSelectable)
        flags |= Qt::ItemIsSelectable;
    return flags;
}

QStringList FilesModel::mimeTypes() const
{
    return {TagDragData::taskMimeType, "text/uri-list"};
}

QMimeData* FilesModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<RVFileSystemItem::Ptr> items;
    std::set<const void*> seen;
    // A selected row arrives as one index per column, all with the same node pointer, so four
    // cells yield one node.
    for (const QModelIndex& index : indexes)
        if (seen.insert(index.internalPointer()).second)
            if (RVFileSystemItem::Ptr item = itemAt(index))
                items.push_back(item);
    return RVFileSystemItem::mimeData(items);
}
