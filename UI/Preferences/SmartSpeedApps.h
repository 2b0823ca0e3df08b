#pragma once
// The applications whose activity turns the automatic limit on: their desktop entries (or programs) by full
// path, each shown by its entry's name and icon. Our own program is never listed, and no path twice.

#include <QtCore/QAbstractListModel>
#include <QtGui/QIcon>

#include <vector>

class SmartSpeedApps : public QAbstractListModel {
public:
    enum class Adding { added, ownProgram, alreadyListed };
    struct Added {
        Adding outcome;
        int row = -1; // the new or the listed row
    };

    using QAbstractListModel::QAbstractListModel;

    void setPaths(const QStringList& paths);
    QStringList paths() const;
    Added add(const QString& path);
    // Nothing for a row that is not there.
    void remove(int row);

    // A desktop entry or program that starts this very program.
    static bool isOwnProgram(const QString& path);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The name for display, the icon for decoration.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        QString path;
        QString name;
        QIcon icon;
    };
    static Row rowFor(const QString& path);

    std::vector<Row> _rows;
};
