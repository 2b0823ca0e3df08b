#pragma once
// The preferences window: its close command goes to the controller that owns it, which checks and stores the
// settings before the window closes.

#include <QtWidgets/QWidget>

#include <functional>

class KavoPrefsWindow : public QWidget {
    Q_OBJECT
public:
    explicit KavoPrefsWindow(QWidget* parent = nullptr);

    // What closeWindow() asks for; nothing happens without it.
    void setCloseHandler(std::function<void()> handler) { _closeHandler = std::move(handler); }
    void closeWindow();

private:
    std::function<void()> _closeHandler;
};
