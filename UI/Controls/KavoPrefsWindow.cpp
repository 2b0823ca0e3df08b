/*
 * Turns the window's close command into a signal for its owner.
 */
#include "UI/Controls/KavoPrefsWindow.h"

KavoPrefsWindow::KavoPrefsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void KavoPrefsWindow::closeWindow()
{
    emit closeRequested();
}
