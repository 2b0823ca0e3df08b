#pragma once
// The Proxy pane: the HTTP, HTTPS and SOCKS proxies, each switched on in a three-row list whose selected row shows its
// fields, and the hosts reached directly.

#include "UI/Preferences/PreferencesPane.h"

#include <array>

class ProxyFieldsView;
class ProxyListModel;
class QLineEdit;
class QListView;
class QStackedWidget;
struct PreferencesSeams;

class ProxyPane : public PreferencesPane {
public:
    explicit ProxyPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 360; }

    QListView* proxyList() const { return _list; }
    ProxyListModel* proxyListModel() const { return _model; }
    // Row 0 HTTP, 1 HTTPS, 2 SOCKS.
    ProxyFieldsView* fieldsAt(int row) const;
    // The page the selected row shows.
    QWidget* shownFields() const;
    QLineEdit* bypassField() const { return _bypass; }

private:
    void showFieldsOf(int row);

    ProxyListModel* _model = nullptr;
    QListView* _list = nullptr;
    QStackedWidget* _box = nullptr;
    std::array<ProxyFieldsView*, 3> _fields{};
    QLineEdit* _bypass = nullptr;
};
