/*
 * Keeps one on/off flag per proxy and presents the flags as checkable rows. A click arriving
 * through `setData` and a direct call both end in `setOnAt`, which stores the flag first, then
 * tells the views with `dataChanged` and other listeners with `switched`.
 */
#include "UI/Preferences/ProxyListModel.h"

namespace {

constexpr const char* kNames[ProxyListModel::rowsCount] = {"HTTP", "HTTPS", "SOCKS"};

bool isRow(int row)
{
    return row >= 0 && row < ProxyListModel::rowsCount;
}

} // namespace

ProxyListModel::ProxyListModel(QObject* parent) : QAbstractListModel(parent) {}

bool ProxyListModel::isOnAt(int row) const
{
    return isRow(row) && _on[size_t(row)];
}

void ProxyListModel::setOnAt(int row, bool on)
{
    // Setting the value a row already has emits nothing. This ends the loop when a listener of
    // `switched` sets the same value back.
    if (!isRow(row) || _on[size_t(row)] == on)
        return;
    _on[size_t(row)] = on;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
    emit switched(row, on);
}

int ProxyListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : rowsCount;
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !isRow(index.row()))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kNames[index.row()]);
    if (role == Qt::CheckStateRole)
        return isOnAt(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ProxyListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !isRow(index.row()))
        return false;
    // Any state other than fully checked switches the proxy off.
    setOnAt(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ProxyListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
