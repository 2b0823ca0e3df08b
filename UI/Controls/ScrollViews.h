#pragma once
// Split and scroll views without visible chrome: no divider, and scroll bars that show only their knob.

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

class KavoSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit KavoSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
};

// A scroll bar drawn as its knob alone: no track, no arrows.
class RVScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit RVScroller(Qt::Orientation orientation, QWidget* parent = nullptr) : QScrollBar(orientation, parent) {}

    QRect knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class QNOverlayScroller : public RVScroller {
    Q_OBJECT
public:
    using RVScroller::RVScroller;
};

// A frameless scroll area whose scroll bars are overlay scrollers that show only while needed.
class QNScrollViewWithOverlayScrollers : public QScrollArea {
    Q_OBJECT
public:
    explicit QNScrollViewWithOverlayScrollers(QWidget* parent = nullptr);

private:
    void setScrollers();
};
