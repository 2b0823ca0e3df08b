#pragma once
// A chip-shaped tag cell: the tag's name and a count badge on a three-part background. The cell tells when it is
// pressed beside the chip (the tag panel then deselects every tag), and can blink. Main thread only.

#include <QtWidgets/QWidget>

class QLabel;
class QTimer;

// The chip itself.
class RVTagSubView : public QWidget {
    Q_OBJECT
public:
    explicit RVTagSubView(QWidget* parent = nullptr);

    bool isSelected() const { return _isSelected; }
    void setIsSelected(bool selected);
    // Dark on the plain chip, white on the selected one.
    QColor textColor() const;
    // The name, with the full name as tool tip when it does not fit beside the cell's edges.
    void setTagNameValue(const QString& name);
    // "999+" from 1000 on.
    void setTaskCountValue(int count);

    QLabel* tagName() const { return _tagName; }
    QLabel* taskCount() const { return _taskCount; }
    // Where the badge's images go: left cap, stretched middle (and its width), right cap.
    struct BadgeLayout {
        qreal left, middle, middleWidth, right;
    };
    BadgeLayout badgeLayout() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeLabels();
    void applyTextColor();

    QLabel* _tagName;
    QLabel* _taskCount;
    bool _isSelected = false;
};

class RVTagView : public QWidget {
    Q_OBJECT
public:
    explicit RVTagView(QWidget* parent = nullptr);

    RVTagSubView* tagView() const { return _tagView; }
    bool isSelected() const { return _tagView->isSelected(); }
    void setIsSelected(bool selected) { _tagView->setIsSelected(selected); }
    void setTagName(const QString& name);
    void setTaskCount(int count);
    // A light grey fill at the next paint only.
    void highlight(bool on);
    bool isHighlighted() const { return _highlight; }

    // Two short blooms, a quarter second apart each way.
    void doBlink();
    bool isBlooming() const { return _blooming; }
    bool isBlinking() const;

signals:
    // A press landed on the cell but not on its chip.
    void pressedBesideTag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutChip();
    void blink();

    RVTagSubView* _tagView;
    bool _highlight = false;
    QTimer* _blinkTimer = nullptr;
    int _blinkCount = 0;
    bool _blooming = false;
};
