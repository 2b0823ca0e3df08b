/*
 * Switches between two child views by hiding one and showing the other, with guarded pointers that
 * turn null when a view is deleted. Context menu events are ignored so that Qt passes them on to
 * the parent.
 */
#include "UI/Controls/RVTransitionView.h"

#include <QtGui/QContextMenuEvent>

void RVTransitionView::adopt(QWidget* view)
{
    if (!view)
        return;
    view->setParent(this);
    // An explicit hide keeps the child hidden when this view itself is shown later.
    view->hide();
}

void RVTransitionView::setFirstView(QWidget* view)
{
    _firstView = view;
    adopt(view);
}

void RVTransitionView::setSecondView(QWidget* view)
{
    _secondView = view;
    adopt(view);
}

void RVTransitionView::showOnly(QWidget* shown, QWidget* hidden)
{
    if (_currentView == shown)
        return;
    // Hiding comes first so that both views are never visible together.
    if (hidden)
        hidden->hide();
    if (shown)
        shown->show();
    _currentView = shown;
}

void RVTransitionView::transitionToFirstView()
{
    showOnly(_firstView, _secondView);
}

void RVTransitionView::transitionToSecondView()
{
    showOnly(_secondView, _firstView);
}

void RVTransitionView::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
}

void RVImageView::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
}
