#pragma once
// The preferences window: its close command goes to the controller that owns it, which checks and stores the
// settings before the window closes.

#include <QtWidgets/QWidget>

class KavoPrefsWindow : public QWidget {
    Q_OBJECT
public:
    explicit KavoPrefsWindow(QWidget* parent = nullptr);

    // Asks the owner to close the window; nothing closes without one listening.
    void closeWindow();

signals:
    void closeRequested();
};
