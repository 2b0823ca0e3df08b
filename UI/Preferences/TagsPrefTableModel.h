#pragma once
// The Tags pane's list: every tag by name, in the tag manager's order. Only a tag just added in the pane can be
// named in the list, and only when the pane opens its name for editing. Main thread only.

#include "Model/Records/RVTag.h"

#include <QtCore/QAbstractListModel>

#include <vector>

class KavoTagger;

class TagsPrefTableModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TagsPrefTableModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setTagger(KavoTagger* tagger);
    // Reads the tag manager's list again.
    void reload();

    RVTag::Ptr tagAt(int row) const;
    // -1 when the tag is not listed.
    int rowOfTag(const RVTag::Ptr& tag) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Hands the typed name to the pane; the tag changes only if the pane takes it.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void nameEntered(int row, const QString& name);

private:
    KavoTagger* _tagger = nullptr;
    // A copy: the tag manager's list ends when it re-reads or removes tags.
    std::vector<RVTag::Ptr> _tags;
};
