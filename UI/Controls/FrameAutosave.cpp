/*
 * Window geometry travels through the user defaults as four numbers in a string. saveFrame writes
 * them, restoreFrame parses, checks and applies them, and setFrameAutosaveName does one restore
 * and then hooks an event filter to the window that saves on later changes.
 */
#include "UI/Controls/FrameAutosave.h"

#include "Platform/UserDefaults.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <optional>

namespace FrameAutosave {

namespace {

// Larger than any screen; a stored frame beyond it is not ours.
constexpr int maximumExtent = 100000;

// Accepts exactly four integers: "10 20 800 600" gives a frame at (10, 20) sized 800 by 600, while
// "10 20 800" or "10 20 0 600" gives nullopt. Negative positions are allowed, since a screen may
// lie left of or above the primary one.
std::optional<QRect> parseFrame(const std::string& text)
{
    const QStringList parts = QString::fromStdString(text).split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok || numbers[i] < -maximumExtent || numbers[i] > maximumExtent)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// A frame whose top-left corner lies on no screen is moved onto the primary one.
QRect onScreen(QRect frame)
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame.topLeft()))
            return frame;
    // Only the position changes here; a frame larger than the primary screen keeps its size.
    // Without a primary screen the frame is returned as it came.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        frame.moveTopLeft(primary->availableGeometry().topLeft());
    return frame;
}

// The window is the filter's parent and deletes it. The name is kept as a pointer, so its
// characters must outlive the window.
class AutosaveFilter : public QObject {
public:
    AutosaveFilter(QWidget* window, const char* name) : QObject(window), _name(name) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            saveFrame(static_cast<QWidget*>(watched), _name);
        return false;
    }

private:
    const char* _name;
};

} // namespace

void saveFrame(const QWidget* window, const char* name)
{
    const QRect frame = window->geometry();
    const QString text =
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    Platform::UserDefaults::standardUserDefaults().setObject(text.toStdString(), name);
}

bool restoreFrame(QWidget* window, const char* name)
{
    const std::optional<QRect> frame = parseFrame(Platform::UserDefaults::standardUserDefaults().stringForKey(name));
    if (!frame)
        return false;
    window->setGeometry(onScreen(*frame));
    return true;
}

void setFrameAutosaveName(QWidget* window, const char* name)
{
    // Restoring comes first, so that the geometry it sets is not written straight back by the
    // filter.
    restoreFrame(window, name);
    window->installEventFilter(new AutosaveFilter(window, name));
}

} // namespace FrameAutosave
