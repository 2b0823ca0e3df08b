/*
 * Serves a snapshot of the tagger's tags as list rows. setTagger and reload replace the snapshot,
 * and the other methods read only it. A typed name leaves through nameEntered; the model itself
 * never renames a tag.
 */
#include "UI/Preferences/TagsPrefTableModel.h"

#include "Model/Tags/KavoTagger.h"

void TagsPrefTableModel::setTagger(KavoTagger* tagger)
{
    _tagger = tagger;
    reload();
}

void TagsPrefTableModel::reload()
{
    // A reset drops the views' selection and indexes; rowOfTag can find a tag's new row
    // afterwards.
    beginResetModel();
    _tags = _tagger ? _tagger->allTags() : std::vector<RVTag::Ptr>{};
    endResetModel();
}

RVTag::Ptr TagsPrefTableModel::tagAt(int row) const
{
    // An invalid index has row -1 and gets null here.
    return row >= 0 && size_t(row) < _tags.size() ? _tags[size_t(row)] : nullptr;
}

int TagsPrefTableModel::rowOfTag(const RVTag::Ptr& tag) const
{
    for (size_t i = 0; i < _tags.size(); ++i)
        if (_tags[i] == tag)
            return int(i);
    return -1;
}

int TagsPrefTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_tags.size());
}

QVariant TagsPrefTableModel::data(const QModelIndex& index, int role) const
{
    const RVTag::Ptr tag = tagAt(index.row());
    if (!tag || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return QString::fromStdString(tag->name().value_or(std::string()));
}

Qt::ItemFlags TagsPrefTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (const RVTag::Ptr tag = tagAt(index.row()); tag && tag->isNew())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TagsPrefTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !tagAt(index.row()))
        return false;
    // Sent before dataChanged, so a directly connected receiver has dealt with the name when views
    // read it again.
    emit nameEntered(index.row(), value.toString());
    emit dataChanged(index, index);
    return true;
}
