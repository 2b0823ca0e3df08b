#include "UI/Intake/CredentialTableModel.h"

#include "UI/Intake/StoredCredentials.h"

CredentialTableModel::CredentialTableModel(const StoredCredentials& credentials, QObject* parent)
    : QAbstractTableModel(parent), _credentials(credentials)
{
}

void CredentialTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

QString CredentialTableModel::columnIdentifier(int column)
{
    return column == UserColumn ? QStringLiteral("user") : QStringLiteral("pass");
}

int CredentialTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_credentials.entries().size());
}

int CredentialTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CredentialTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::vector<StoredCredentials::Row> rows = _credentials.rows();
    if (index.row() >= int(rows.size()))
        return {};
    const StoredCredentials::Row& row = rows[size_t(index.row())];
    return QString::fromStdString(index.column() == UserColumn ? row.user : row.pass);
}

Qt::ItemFlags CredentialTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) & ~Qt::ItemIsEditable;
}
