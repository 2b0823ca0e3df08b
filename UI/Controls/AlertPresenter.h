#pragma once
// Alerts behind an interface: the real one shows a QMessageBox (window-modal over a window when one is given),
// tests script the answers with a fake. Texts arrive localized. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

struct AlertRequest {
    enum class Style { Warning, Informational, Critical };
    Style style = Style::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons; // first to last; none shows a single "OK"
    bool showsSuppressionButton = false;
    QString suppressionTitle; // empty: the usual "Do not show this message again"
    // Set: the alert closes by itself once this object is destroyed while it shows, answered as one closed
    // without a button (the last button's answer).
    QPointer<QObject> subject;
};

struct AlertAnswer {
    // The pressed button as AppKit numbers them.
    static constexpr int firstButton = 1000;
    static constexpr int secondButton = 1001;
    static constexpr int thirdButton = 1002;

    int response = firstButton;
    bool suppressed = false; // the suppression box was ticked
    // Closed without a button (Escape on a box of one button, its subject gone, a quit): `response` is then the
    // last button's.
    bool closedWithoutButton = false;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Waits for the answer (the application-modal run of an alert).
    virtual AlertAnswer runModal(const AlertRequest& request) = 0;
    // Shows the alert modal to `window` only and hands the answer to `done` later.
    virtual void beginSheet(QWidget* window, const AlertRequest& request, std::function<void(AlertAnswer)> done) = 0;

    // The presenter the controls use: the message-box one unless another was installed.
    static AlertPresenter& shared();
    // Null puts the message-box presenter back. Not owned.
    static void setShared(AlertPresenter* presenter);
};

class MessageBoxAlertPresenter : public AlertPresenter {
public:
    AlertAnswer runModal(const AlertRequest& request) override;
    void beginSheet(QWidget* window, const AlertRequest& request, std::function<void(AlertAnswer)> done) override;
};
