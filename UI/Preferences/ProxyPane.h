#pragma once
// The Proxy pane: the HTTP, HTTPS and SOCKS proxies, each switched on in a three-row list whose selected row shows its
// fields, and the hosts reached directly.

#include "UI/Preferences/PreferencesPane.h"

struct PreferencesSeams;

class ProxyPane : public PreferencesPane {
public:
    explicit ProxyPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 360; }

private:
    const PreferencesSeams& _seams;
};
