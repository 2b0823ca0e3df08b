/*
 * Reads Alt straight from the window system, not from past events.
 */
#include "UI/MainWindow/ModifierKeys.h"

#include <QtGui/QGuiApplication>

bool ModifierKeys::isOptionKeyHeld() const
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}
