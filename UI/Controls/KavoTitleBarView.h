#pragma once
// The title bar of a custom window: close, minimise and zoom buttons at the left, an optional centred title,
// a grey gradient with rounded top corners and a line along the bottom. The buttons have no target: their
// actions travel the action chain from the window's focus widget.

#include <QtWidgets/QWidget>

class QLabel;
class TitleBarButton;

class KavoTitleBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 4;
    static constexpr int titleMargin = 70;

    explicit KavoTitleBarView(QWidget* parent = nullptr);

    // Adds the three buttons, in a rollover group named `groupId`, and places them.
    void createButtonsWithGroudId(const QString& groupId);
    // Chooses the images of the three buttons for their enabled state.
    void updateButtons();
    // Replaces the title label.
    void setTitleValue(const QString& text);

    QLabel* title() const { return _title; }
    TitleBarButton* btnClose() const { return _btnClose; }
    TitleBarButton* btnMinimize() const { return _btnMinimize; }
    TitleBarButton* btnZoom() const { return _btnZoom; }

    // Active: the window is the active window of the active application.
    bool isActiveLook() const;
    // The bar's outline: rounded top corners, square bottom corners.
    static QPainterPath clippingPathWithRect(const QRectF& rect, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TitleBarButton* addButton(int action, const QKeySequence& keyEquivalent);
    void setDisabledImages(TitleBarButton* button);
    void layoutTitle();
    void applyTitleColor();
    void setGroupRollover(bool rollover);
    QRect buttonGroupRect() const;

    QString _groupId;
    QLabel* _title = nullptr;
    TitleBarButton* _btnClose = nullptr;
    TitleBarButton* _btnMinimize = nullptr;
    TitleBarButton* _btnZoom = nullptr;
};
