#pragma once
// The new-download dialog's table of stored credentials: columns "user" and "pass", nothing editable. Call
// reload() after every change of the credentials.

#include <QtCore/QAbstractTableModel>

class StoredCredentials;

class CredentialTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { UserColumn, PassColumn, ColumnCount };

    // The credentials must outlive the model.
    explicit CredentialTableModel(const StoredCredentials& credentials, QObject* parent = nullptr);

    void reload();
    // "user" or "pass".
    static QString columnIdentifier(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const StoredCredentials& _credentials;
};
