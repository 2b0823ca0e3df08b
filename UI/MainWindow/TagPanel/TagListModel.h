#pragma once
// The tag panel's rows: the tags in the tag manager's order, each with the count of its tasks that are neither
// deleted nor hidden (counted at each reload). Main thread only.

#include "Model/Records/RVTag.h"

#include <QtCore/QAbstractListModel>

#include <vector>

class TagListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CountRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows (a model reset); the same tags again keep their rows and take the new counts.
    void reload(std::vector<RVTag::Ptr> tags);
    const std::vector<RVTag::Ptr>& tags() const { return _tags; }
    RVTag::Ptr tagAt(int row) const;
    int countAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows take drops; they are never dragged themselves.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<RVTag::Ptr> _tags;
    std::vector<int> _counts;
};
