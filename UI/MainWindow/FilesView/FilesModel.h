#pragma once
// A tree model over file nodes: columns name (with the file's icon), date, size and kind. A folder's children
// are listed when the view first opens it. Main thread only.

#include "UI/MainWindow/FilesView/RVFileSystemItem.h"

#include <QtCore/QAbstractItemModel>

class FilesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { nameColumn, dateColumn, sizeColumn, kindColumn, columnCount_ };
    enum Role { IsGroupRole = Qt::UserRole + 1 };

    using QAbstractItemModel::QAbstractItemModel;

    void setRoots(std::vector<RVFileSystemItem::Ptr> roots);
    RVFileSystemItem::Ptr itemAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    const std::vector<RVFileSystemItem::Ptr>& childrenOf(const QModelIndex& parent) const;
    QModelIndex indexOf(const RVFileSystemItem* item) const;

    std::vector<RVFileSystemItem::Ptr> _roots;
    // Folders whose children were listed.
    std::vector<const RVFileSystemItem*> _listed;
};
