#include "UI/Controls/RVSearchField.h"

#include "UI/Controls/ImageStore.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QToolButton>

namespace {
constexpr int cancelSize = 14;
constexpr int cancelMargin = 4;
} // namespace

RVSearchField::RVSearchField(QWidget* parent) : QLineEdit(parent)
{
    addAction(QIcon(ImageStore::named("searchGlass")), QLineEdit::LeadingPosition);
    _cancelButton = new QToolButton(this);
    _cancelButton->setIcon(QIcon(ImageStore::named("searchCancel")));
    _cancelButton->setIconSize(QSize(cancelSize, cancelSize));
    _cancelButton->setAutoRaise(true);
    _cancelButton->setCursor(Qt::ArrowCursor);
    _cancelButton->setStyleSheet("QToolButton { border: none; padding: 0; background: transparent; }");
    // Qt gives a click's focus to the first widget up the chain that takes click focus; the button takes it
    // itself so that the field does not start editing.
    _cancelButton->setFocusPolicy(Qt::ClickFocus);
    _cancelButton->installEventFilter(this);
    setTextMargins(0, 0, cancelSize + 2 * cancelMargin, 0);
}

QRect RVSearchField::cancelButtonRect() const
{
    return _cancelButton->geometry();
}

void RVSearchField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    _cancelButton->setGeometry(width() - cancelSize - cancelMargin, (height() - cancelSize) / 2, cancelSize,
                               cancelSize);
}

bool RVSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _cancelButton && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit cancelPressed();
        return true; // the click goes no further
    }
    if (watched == _cancelButton && event->type() == QEvent::MouseButtonRelease)
        return true;
    return QLineEdit::eventFilter(watched, event);
}
