/*
 * Shows the progress of a batch that is driven from outside. The caller sets the total, reports
 * each value and finally calls closeWindow; the window itself never stops the batch. The Cancel
 * button and a close by the user both end in cancelRequested and leave the window open. The
 * _closing flag is what tells the caller's close from the user's.
 */
#include "UI/Intake/KavoAddUrlsController.h"

#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TitleBarButton.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

KavoAddUrlsController::KavoAddUrlsController(QWidget* parent)
    : KavoCustomWindow(parent),
      _lblProress(new QLabel),
      _progress(new QProgressBar),
      _btnCancel(new QPushButton(Localized::text("CancelButton")))
{
    setObjectName("KavoAddUrlsWindow");
    resize(420, 120);
    setMinimumSize(320, 120);
    createTitleBar(titleBarHeight);
    titleBarView()->btnZoom()->setEnabled(false);
    titleBarView()->btnMinimize()->setEnabled(false);
    // Comes after both buttons are disabled, so that it works from their new state.
    titleBarView()->updateButtons();
    const QString title = Localized::text("lblAddingUrls");
    setWindowTitle(title);
    titleBarView()->setTitleValue(title);
    // Indeterminate until the number of URLs is known.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);

    // The widgets were made without a parent; putting them in these layouts gives them to the
    // window, which then deletes them.
    auto* background = new KavoMainView;
    auto* content = new QVBoxLayout(background);
    content->addWidget(_lblProress);
    content->addWidget(_progress);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(_btnCancel);
    content->addLayout(bottom);
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps the content below the title bar.
    layout->setContentsMargins(0, titleBarHeight, 0, 0);
    layout->addWidget(background);
    repositionTitleBar();
    connect(_btnCancel, &QPushButton::clicked, this, &KavoAddUrlsController::cancelRequested);
}

void KavoAddUrlsController::setUrlsCount(size_t count)
{
    _urlsCount = count;
    // A count of 0 gives the range 0 to 0, which leaves the bar indeterminate.
    _progress->setRange(0, int(count));
    _progress->setValue(0);
}

void KavoAddUrlsController::updateProgress(size_t value)
{
    // After setUrlsCount(12), updateProgress(3) fills the text with 3 and 12; before any count the
    // total reads 0.
    _lblProress->setText(
        Localized::textWithArguments("lblAddingUrlsProgress", {QString::number(value), QString::number(_urlsCount)}));
    _progress->setValue(int(value));
}

void KavoAddUrlsController::closeWindow()
{
    // Set first, because close() delivers the close event before it returns.
    _closing = true;
    close();
}

void KavoAddUrlsController::closeEvent(QCloseEvent* event)
{
    if (!_closing) {
        // The batch closes this window when it ends; the user's close only asks it to stop.
        event->ignore();
        emit cancelRequested();
        return;
    }
    KavoCustomWindow::closeEvent(event);
    // The base class may still refuse the close, so the end is reported only for an accepted
    // event.
    if (event->isAccepted())
        emit finished(0);
}
