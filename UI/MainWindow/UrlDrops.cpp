/*
 * Turns a yes or no from the matching callback into the drag's answer.
 */
#include "UI/MainWindow/UrlDrops.h"

#include <QtGui/QDropEvent>

bool UrlDrops::handle(QEvent* event, const Decision& entering, const Decision& dropping)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::Drop)
        return false;
    // A drag-enter event derives from QDropEvent too, so the cast fits both types.
    auto* drag = static_cast<QDropEvent*>(event);
    const bool taken = event->type() == QEvent::DragEnter ? entering(*drag->mimeData()) : dropping(*drag->mimeData());
    if (taken) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
    } else {
        drag->ignore();
    }
    // A refused drag also counts as handled.
    return true;
}
