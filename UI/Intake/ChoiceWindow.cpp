#include "UI/Intake/ChoiceWindow.h"

#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/ReturnKey.h"
#include "UI/Controls/TitleBarButton.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QPushButton>

ChoiceWindow::ChoiceWindow(QWidget* parent) : KavoCustomWindow(parent)
{
    createTitleBar(titleBarHeight);
    titleBarView()->btnZoom()->setEnabled(false);
    titleBarView()->btnMinimize()->setEnabled(false);
    titleBarView()->updateButtons();
}

void ChoiceWindow::setChoiceButtons(QPushButton* download, QPushButton* cancel, QWidget* returnTypesInto)
{
    _btnDownload = download;
    _btnCancel = cancel;
    _returnTypesInto = returnTypesInto;
    connect(_btnDownload, &QPushButton::clicked, this, [this] { end(1); });
    connect(_btnCancel, &QPushButton::clicked, this, [this] { end(0); });
}

void ChoiceWindow::end(int code)
{
    if (_ended)
        return;
    _ended = true;
    emit finished(code);
}

void ChoiceWindow::closeEvent(QCloseEvent* event)
{
    KavoCustomWindow::closeEvent(event);
    if (event->isAccepted())
        end(0);
}

void ChoiceWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (!_returnTypesInto || focusWidget() != _returnTypesInto))
        return ReturnKey::press(*this, *_btnDownload);
    if (key == Qt::Key_Escape)
        return _btnCancel->click();
    KavoCustomWindow::keyPressEvent(event);
}
