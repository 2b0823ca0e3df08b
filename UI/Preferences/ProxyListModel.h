#pragma once
// The Proxy pane's list: one row per proxy ("HTTP", "HTTPS", "SOCKS"), whose check box is that proxy's switch.

#include <QtCore/QAbstractListModel>

#include <array>

class ProxyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int rowsCount = 3;

    explicit ProxyListModel(QObject* parent = nullptr);

    bool isOnAt(int row) const;
    // Switches the row's proxy; an unknown row is left alone.
    void setOnAt(int row, bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A click on a row's check box flips its switch.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void switched(int row, bool on);

private:
    std::array<bool, rowsCount> _on{};
};
