#pragma once
// The compact window: frameless and see-through around the rounded background its view paints.

#include <QtWidgets/QWidget>

class RVCompactWindow : public QWidget {
    Q_OBJECT
public:
    explicit RVCompactWindow(QWidget* parent = nullptr);
};

// The compact window's background: a rounded rectangle (radius 3), a grey gradient from 238 at the bottom to
// 249 at the top, or the window colour in the dark look.
class RVCompactView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 3;

    explicit RVCompactView(QWidget* parent = nullptr);

    static QLinearGradient viewBackgroundGradient(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};
