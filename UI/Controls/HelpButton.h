#pragma once
// The round "?" button that opens the help page from a window; its owner connects clicked(). Drawn in the
// palette's button colours, so it reads in either look. It never takes the focus from the window's keys.

#include <QtWidgets/QAbstractButton>

class KavoHelpButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int size = 20;

    explicit KavoHelpButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
