#pragma once
// A container that paints one of several backgrounds, the first that applies: a three-part image, a colour,
// the bottom strip, the dimming overlay (with a lifted first child), a band along the top, or a tiled
// pattern. While disabled, clicks pass through it and its children.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class RVCustomView : public QWidget {
    Q_OBJECT
public:
    explicit RVCustomView(QWidget* parent = nullptr);

    // Image names.
    QString backgroundImage;
    QString lBg, cBg, rBg;
    QColor backgroundColor;
    bool ShowGradient = false;
    bool ResizeBG = false;
    bool OverlayBG = true;
    bool isInvertGradient = false;
    bool shadowForSubview = false;
    bool isClearBG = false;

    bool isDisable() const { return _isDisable; }
    void setIsDisable(bool disable);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawShadowForSubView(QPainter& painter);

    bool _isDisable = false;
};
