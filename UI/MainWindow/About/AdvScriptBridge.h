#pragma once
// The one object the promotion page's script sees, as "Application": its only callable is the page's
// "don't show again" answer, stored in the user defaults. Main thread only.

#include <QtCore/QObject>

#include <functional>

class AdvScriptBridge : public QObject {
    Q_OBJECT
public:
    static constexpr const char* scriptName = "Application";
    static constexpr const char* dontShowMirvaneAdvKey = "DontShowMirvaneAdv";
    static constexpr const char* dontShowAdvKey = "DontShowAdv";

    // `isMirvane` tells, at each call, whether the page shown is the other product's.
    explicit AdvScriptBridge(std::function<bool()> isMirvane, QObject* parent = nullptr);

public slots:
    // Stores `value` under "DontShowMirvaneAdv" for the other product's page, else under "DontShowAdv".
    void checkedDontShowAgain(int value);

private:
    std::function<bool()> _isMirvane;
};
