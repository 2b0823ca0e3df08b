#pragma once
// The links of the URL-list window: each entry once, a tick ("Valid") and the extension of its path
// ("pathExtension") each; the ticks the buttons, the extension search and the file-kind groups set; the title
// and which commands apply. No widget: the window shows it in a table.

#include "App/Events/Later.h"
#include "Platform/Value.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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
    // A long list's entries go a slice per pass of the main loop after the model.
    ~UrlListModel() override;

    // Takes the entries ({"url"[, "title"]}) in place of the list shown; one equal to an entry taken before is
    // left out. Every entry starts ticked. A long list fills a slice at a time (a bounded count, a bounded time of
    // the main thread), the first at once and each next in a later pass of the main loop, so the window paints
    // and answers meanwhile; `filled` tells of the end. What waits is dropped with the model.
    void setUrlsList(Platform::Array entries);
    // Whether entries of the list still wait to be shown.
    bool isFilling() const { return _next < _incoming.size(); }
    // The entries in the order shown, each with its tick.
    Platform::Array validUrlList() const;
    // The same, handed over: the model is left empty.
    Platform::Array takeValidUrlList();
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
    // Only once the whole list shows: what is chosen is the list the person sees.
    bool canDownload() const { return !isFilling() && tickedCount() > 0; }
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
    // The last entries of the list now show.
    void filled();

private:
    struct Group {
        QString description;
        QString extensions; // joined by single spaces
    };
    void setAll(bool ticked);
    void tick(size_t row, bool ticked);
    void fillSlice();
    void fillLater();
    // Lets go the list being filled and the entries taken from it.
    void releaseIncoming();

    std::vector<Group> _groups;
    std::vector<Platform::Dictionary> _entries;
    // Kept with the ticks: the title counts them after every slice and click.
    size_t _tickedCount = 0;
    // The list being filled, the next of its entries and those taken so far by address (each once).
    Platform::Array _incoming;
    size_t _next = 0;
    std::unordered_multimap<std::string, Platform::Dictionary> _taken;
    bool _sliceScheduled = false;
    // A header click while the list fills sorts again once it is whole: the entries still to come take their
    // places then.
    std::optional<std::pair<int, Qt::SortOrder>> _sortOnceFilled;
    Later _later;
};
