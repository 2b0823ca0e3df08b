#pragma once
// The files of an FTP folder listing with a tick each, every one ticked at first; which commands apply. No
// widget: the FTP file-list window shows it in a table.

#include "Platform/Value.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

class FtpFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ValidColumn, IconColumn, FilenameColumn, DateColumn, SizeColumn, ColumnCount };

    explicit FtpFileListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Entries {"filename", "date", "size"} and "isFolder" YES for a folder.
    void setFileList(const Platform::Array& entries);
    // The ticks in list order.
    const std::vector<bool>& validFileList() const { return _fileValid; }
    size_t tickedCount() const;

    void checkAll();
    void uncheckAll();
    // Does nothing for a row outside the list.
    void flip(int row);
    bool validateMenuItem(int tag) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void ticksChanged();

private:
    void setAll(bool ticked);

    Platform::Array _fileList;
    std::vector<bool> _fileValid;
};
