#include "UI/Controls/TitleBarButton.h"

#include "UI/Controls/ImageStore.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

TitleBarButton::TitleBarButton(const QString& groupId, QWidget* parent) : QAbstractButton(parent), _groupId(groupId)
{
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void TitleBarButton::setImages(const QString& active, const QString& pressed, const QString& rollover,
                               const QString& inactive, const QString& disabled)
{
    _active = active;
    _pressed = pressed;
    _rollover = rollover;
    _inactive = inactive;
    _disabled = disabled;
    update();
}

void TitleBarButton::setGroupRollover(bool rollover)
{
    if (_groupRollover == rollover)
        return;
    _groupRollover = rollover;
    update();
}

QString TitleBarButton::currentImageName() const
{
    if (!isEnabled())
        return _disabled;
    if (isDown())
        return _pressed;
    if (_groupRollover)
        return _rollover;
    return window()->isActiveWindow() ? _active : _inactive;
}

void TitleBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ImageStore::drawImage(painter, QRectF(rect()), currentImageName());
}

bool TitleBarButton::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QAbstractButton::event(event);
}
