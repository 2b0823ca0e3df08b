#pragma once
// Runs `drive` with the first window of class `Window` to show, once its showing has been handled: in the loop the
// window runs, when it runs one of its own. And a click on a button once it is enabled, as a person's.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <utility>

namespace UiTest {

template <class Window> class WhenShown : public QObject {
public:
    explicit WhenShown(std::function<void(Window*)> drive) : _drive(std::move(drive))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && _drive)
            if (auto* window = qobject_cast<Window*>(watched))
                QTimer::singleShot(0, window, [window, drive = std::exchange(_drive, nullptr)] { drive(window); });
        return false;
    }

private:
    std::function<void(Window*)> _drive;
};

// Clicks `button` once it is enabled, after `first`: a list window enables Download once its whole list is shown,
// which a long list, or a busy turn of the loop, puts off to later turns.
inline void clickWhenEnabled(QAbstractButton* button, const std::function<void()>& first = {})
{
    if (button->isEnabled()) {
        if (first)
            first();
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    QTimer::singleShot(5, button, [button, first] { clickWhenEnabled(button, first); });
}

} // namespace UiTest
