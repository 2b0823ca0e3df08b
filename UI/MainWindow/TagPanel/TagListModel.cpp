#include "UI/MainWindow/TagPanel/TagListModel.h"

void TagListModel::reload(std::vector<RVTag::Ptr> tags)
{
    if (tags == _tags) {
        // The same tags: their rows stay laid out and drawn while counts or names change, which a reset would
        // not keep until the view's next pass (through a burst of added tasks that is seconds).
        for (size_t row = 0; row < _tags.size(); ++row)
            _counts[row] = _tags[row] ? _tags[row]->shownTaskCount() : 0;
        if (!_tags.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    _tags = std::move(tags);
    _counts.clear();
    for (const RVTag::Ptr& tag : _tags)
        _counts.push_back(tag ? tag->shownTaskCount() : 0);
    endResetModel();
}

RVTag::Ptr TagListModel::tagAt(int row) const
{
    return row >= 0 && size_t(row) < _tags.size() ? _tags[size_t(row)] : nullptr;
}

int TagListModel::countAt(int row) const
{
    return row >= 0 && size_t(row) < _counts.size() ? _counts[size_t(row)] : 0;
}

int TagListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_tags.size());
}

QVariant TagListModel::data(const QModelIndex& index, int role) const
{
    const RVTag::Ptr tag = tagAt(index.row());
    if (!tag || index.parent().isValid())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(tag->name().value_or(""));
    if (role == CountRole)
        return countAt(index.row());
    return {};
}

Qt::ItemFlags TagListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}
