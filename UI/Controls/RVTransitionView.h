#pragma once
// A view that shows one of two child views; switching to the one already shown changes nothing.

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

class RVTransitionView : public QWidget {
    Q_OBJECT
public:
    explicit RVTransitionView(QWidget* parent = nullptr) : QWidget(parent) {}

    // Both become children; neither is shown until a switch.
    void setFirstView(QWidget* view);
    void setSecondView(QWidget* view);
    QWidget* firstView() const { return _firstView; }
    QWidget* secondView() const { return _secondView; }
    QWidget* currentView() const { return _currentView; }

    void transitionToFirstView();
    void transitionToSecondView();

protected:
    // A right click belongs to the view that holds this one.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void adopt(QWidget* view);
    void showOnly(QWidget* shown, QWidget* hidden);

    QPointer<QWidget> _firstView;
    QPointer<QWidget> _secondView;
    QPointer<QWidget> _currentView;
};

// An image whose right click belongs to the view that holds it.
class RVImageView : public QLabel {
    Q_OBJECT
public:
    explicit RVImageView(QWidget* parent = nullptr) : QLabel(parent) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
