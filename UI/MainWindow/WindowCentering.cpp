/*
 * Shifts the window's geometry without resizing it; with no primary screen the window stays where
 * it is.
 */
#include "UI/MainWindow/WindowCentering.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

void centerWindow(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->geometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->setGeometry(frame);
}
