/*
 * Switches the application-wide caret flash time between the desktop's value and 0. A single-shot
 * timer, restarted by each key press, mouse press or focus change seen in the application's event
 * filter, sets the 0 when it runs out.
 */
#include "UI/Controls/CaretBlinkTimeout.h"

#include <QtCore/QEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>

void CaretBlinkTimeout::install(QApplication& application)
{
    new CaretBlinkTimeout(application, standardTimeout);
}

// The flash time is read before anything here can set it to 0, so it is the value to restore.
CaretBlinkTimeout::CaretBlinkTimeout(QApplication& application, std::chrono::milliseconds timeout)
    : QObject(&application), _flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    _idle.setSingleShot(true);
    _idle.setInterval(timeout);
    connect(&_idle, &QTimer::timeout, this, &CaretBlinkTimeout::stopBlinking);
    _idle.start();
    application.installEventFilter(this);
}

bool CaretBlinkTimeout::isBlinking() const
{
    return QGuiApplication::styleHints()->cursorFlashTime() != 0;
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        if (!isBlinking())
            QGuiApplication::styleHints()->setCursorFlashTime(_flashTime);
        _idle.start();
        break;
    default:
        break;
    }
    // The base filter returns false, so the watched events still reach their targets.
    return QObject::eventFilter(watched, event);
}

void CaretBlinkTimeout::stopBlinking()
{
    // 0 shows the caret without blinking.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}
