#pragma once
// The links of the URL-list window: each entry once, a tick ("Valid") and the extension of its path
// ("pathExtension") each; the ticks the buttons, the extension search and the file-kind groups set; the title
// and which commands apply. No widget: the window shows it in a table.

#include "Platform/Value.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>

#include <vector>

class UrlListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ValidColumn, IconColumn, UrlColumn, ColumnCount };

    // An item of the group pop-up.
    struct FilterItem {
        QString title;
        bool enabled = true;
    };

    // `groups` as the "AutoTags" list holds them: [{"description", "extensions"}].
    explicit UrlListModel(Platform::Array groups, QObject* parent = nullptr);

    // Takes the entries ({"url"[, "title"]}); one equal to an entry taken before is left out. Every entry
    // starts ticked.
    void setUrlsList(const Platform::Array& entries);
    // The entries in the order shown, each with its tick.
    Platform::Array validUrlList() const;
    size_t count() const { return _entries.size(); }
    size_t tickedCount() const;
    bool isTicked(int row) const;

    void checkAll();
    void uncheckAll();
    void invert();
    // Does nothing for a row outside the list.
    void flip(int row);
    // Ticks exactly the links whose extension occurs in the text (case ignored); a link without one never.
    void search(const QString& text);

    // "AllFilters" with the number of links, then each group with the number of links of its kind; a group
    // that matches none is disabled.
    std::vector<FilterItem> filterItems() const;
    // The search text the item stands for, already applied: empty for the first item, which ticks every link.
    QString selectFilter(int index);

    // "Selected x of n".
    QString titleText() const;
    bool canDownload() const { return tickedCount() > 0; }
    // Whether the menu item of that tag applies now.
    bool validateMenuItem(int tag) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    void ticksChanged();

private:
    struct Group {
        QString description;
        QString extensions; // joined by single spaces
    };
    void setAll(bool ticked);
    void tick(size_t row, bool ticked);

    std::vector<Group> _groups;
    std::vector<Platform::Dictionary> _entries;
};
