#include "UI/Controls/QuitPastModals.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

namespace {

// A cancelled question may ask another; a quit that keeps finding new ones quits all the same after this many.
constexpr int maxPasses = 32;
// More modal windows at once than a person can have open.
constexpr int maxClosed = 64;

bool isQuitKey(const QKeyEvent& key)
{
    const QKeySequence pressed(key.keyCombination());
    return pressed == QKeySequence(Qt::CTRL | Qt::Key_Q) ||
           QKeySequence::keyBindings(QKeySequence::Quit).contains(pressed);
}

// Closes the modal windows from the top down; false when one refused to go.
bool closeModals()
{
    for (int closed = 0; closed < maxClosed; ++closed) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
        if (QApplication::activeModalWidget() == modal)
            return false;
    }
    return false;
}

} // namespace

QuitPastModals::QuitPastModals(std::function<void()> quit) : _quit(std::move(quit))
{
    qApp->installEventFilter(this);
}

QuitPastModals::~QuitPastModals()
{
    qApp->removeEventFilter(this);
}

void QuitPastModals::request()
{
    if (_pending)
        return;
    requestAfterPasses(maxPasses);
}

void QuitPastModals::requestAfterPasses(int passesLeft)
{
    if (!QApplication::activeModalWidget() || passesLeft == 0) {
        _pending = false;
        _quit();
        return;
    }
    _pending = true;
    closeModals();
    // The loops the closed windows ran end first, and the code that waited on them goes on before the quit.
    QTimer::singleShot(0, this, [this, passesLeft] { requestAfterPasses(passesLeft - 1); });
}

bool QuitPastModals::eventFilter(QObject* watched, QEvent* event)
{
    // Only where a modal window is up: elsewhere the menu's own key quits.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && watched->isWidgetType() &&
        QApplication::activeModalWidget() && isQuitKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
