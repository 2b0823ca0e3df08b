#pragma once
// A window in which the user ticks what to fetch: it ends once, with `finished(1)` from its Download button and
// `finished(0)` from Cancel or when closed. Return downloads (unless `returnTypesInto` holds the focus, or a button
// does: that one is pressed), Escape cancels: no dialog's default button here. Main thread only.

#include "UI/Controls/KavoCustomWindow.h"

class QPushButton;

class ChoiceWindow : public KavoCustomWindow {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 23;

    // Under a short title bar whose zoom and minimise buttons are off.
    explicit ChoiceWindow(QWidget* parent = nullptr);

    QPushButton* btnDownload() const { return _btnDownload; }
    QPushButton* btnCancel() const { return _btnCancel; }

signals:
    void finished(int code);

protected:
    // The two buttons, made by the subclass; `returnTypesInto` keeps its Return (a search field).
    void setChoiceButtons(QPushButton* download, QPushButton* cancel, QWidget* returnTypesInto = nullptr);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void end(int code);

    QPushButton* _btnDownload = nullptr;
    QPushButton* _btnCancel = nullptr;
    QWidget* _returnTypesInto = nullptr;
    bool _ended = false;
};
