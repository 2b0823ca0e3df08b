#pragma once
// The optional bottom bar of a custom window: the light title-bar gradient, rounded bottom corners and a line
// along its top edge.

#include <QtWidgets/QWidget>

class KavoBottomBarView : public QWidget {
    Q_OBJECT
public:
    explicit KavoBottomBarView(QWidget* parent = nullptr);

    static QPainterPath clippingPathWithRect(const QRectF& rect, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
