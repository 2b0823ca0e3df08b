/*
 * Serves a folder listing to a table view from two parallel containers, the entries and one tick
 * for each, joined by row number. A new listing resets the view and ticks everything. A click
 * arrives through setData, which hands it to flip, while the bulk commands go through setAll. Both
 * paths tell the view which cells changed and then emit ticksChanged, so a listener that shows
 * counts or enables commands has one signal to follow.
 */
#include "UI/Intake/FtpFileListModel.h"

#include "Model/Helpers/StringFormSize.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/FileKindIcon.h"
#include "UI/Intake/TickMenu.h"

#include <QtCore/QFileInfo>

#include <algorithm>

void FtpFileListModel::setFileList(const Platform::Array& entries)
{
    beginResetModel();
    _fileList = entries;
    // Must stay as long as _fileList: flip checks its row against this length, data against the
    // other, and both index the ticks by that row.
    _fileValid.assign(entries.size(), true);
    endResetModel();
    emit ticksChanged();
}

size_t FtpFileListModel::tickedCount() const
{
    return std::count(_fileValid.begin(), _fileValid.end(), true);
}

void FtpFileListModel::setAll(bool ticked)
{
    std::fill(_fileValid.begin(), _fileValid.end(), ticked);
    // With no rows, rowCount() - 1 would be -1 and the range would end in an invalid index.
    if (!_fileValid.empty())
        emit dataChanged(index(0, ValidColumn), index(rowCount() - 1, ValidColumn));
    emit ticksChanged();
}

void FtpFileListModel::checkAll()
{
    setAll(true);
}

void FtpFileListModel::uncheckAll()
{
    setAll(false);
}

void FtpFileListModel::flip(int row)
{
    if (row < 0 || size_t(row) >= _fileValid.size())
        return;
    _fileValid[row] = !_fileValid[row];
    emit dataChanged(index(row, ValidColumn), index(row, ValidColumn));
    emit ticksChanged();
}

bool FtpFileListModel::validateMenuItem(int tag) const
{
    if (_fileList.empty())
        return false;
    // A tag that TickMenu gives no answer for counts as disabled.
    return TickMenu::validate(tag, tickedCount(), _fileList.size()).value_or(false);
}

int FtpFileListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : int(_fileList.size());
}

int FtpFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FtpFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= _fileList.size())
        return {};
    const Platform::Value& entry = _fileList[index.row()];
    const QString name = QString::fromStdString(entry["filename"].toString());
    switch (index.column()) {
    case ValidColumn:
        if (role == Qt::CheckStateRole)
            return _fileValid[index.row()] ? Qt::Checked : Qt::Unchecked;
        break;
    case IconColumn:
        // The suffix is what follows the last dot, so "a.tar.gz" asks for the icon of "gz"; a
        // folder gets its icon whatever its name.
        if (role == Qt::DecorationRole)
            return entry["isFolder"].toBool() ? folderIcon() : fileKindIcon(QFileInfo(name).suffix());
        break;
    case FilenameColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return name;
        break;
    case DateColumn:
        // An entry whose date is not a date value leaves the cell blank.
        if (role == Qt::DisplayRole && entry["date"].isDate())
            return QString::fromStdString(StringFormSize::naturalStringFromDate(entry["date"].toDate()));
        break;
    case SizeColumn:
        if (role == Qt::DisplayRole)
            return QString::fromStdString(StringFormSize::stringFromSizeDec(entry["size"].toInt64(), true));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

bool FtpFileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ValidColumn || role != Qt::CheckStateRole)
        return false;
    // Flips only on a difference: Qt::Checked for a ticked row emits nothing, yet still answers
    // true. Any value but Qt::Checked counts as unticked.
    if (_fileValid[index.row()] != (value.toInt() == Qt::Checked))
        flip(index.row());
    return true;
}

Qt::ItemFlags FtpFileListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Without this flag the view does not let a click change the box.
    if (index.isValid() && index.column() == ValidColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FtpFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FilenameColumn:
        return Localized::text("FTPFileList_filename");
    case DateColumn:
        return Localized::text("FTPFileList_date");
    case SizeColumn:
        return Localized::text("FTPFileList_size");
    default:
        return {};
    }
}
