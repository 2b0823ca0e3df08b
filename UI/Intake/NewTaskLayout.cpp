/*
 * Takes a height from NewTaskHeights for the credential box's state and applies it to the window.
 * The URL layout and a box change go through setHeight, which may animate; the edit layout sets
 * the geometry directly. _switchTypeAction, set by the URL switch and cleared by a box change,
 * tells setHeight to leave the table's visibility to the switch.
 */
#include "UI/Intake/NewTaskLayout.h"

#include "UI/Intake/NewTaskCredentialBox.h"
#include "UI/Intake/NewTaskHeights.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QWidget>

namespace {
constexpr int animationMs = 200;
}

NewTaskLayout::NewTaskLayout(QWidget& window, NewTaskCredentialBox& credentials, QObject* parent)
    : QObject(parent), _window(window), _credentials(credentials)
{
}

void NewTaskLayout::setHeight(int height)
{
    // A stopped animation does not emit finished, so the interrupted change's closing step is
    // skipped and only the new one's runs.
    if (_animation)
        _animation->stop();
    QRect target = _window.geometry();
    target.setHeight(height); // the top edge stays
    // The table is hidden before the window shrinks, but shown only once it has grown.
    const bool shrinkHides = !_credentials.getUseAuthorization() && !_switchTypeAction;
    if (shrinkHides)
        _credentials.showControls(false);
    const auto ended = [this] {
        if (_credentials.getUseAuthorization() && !_switchTypeAction)
            _credentials.showControls(true);
    };
    if (!_needAnimation || !_window.isVisible()) {
        _window.setGeometry(target);
        ended();
        return;
    }
    _animation = new QPropertyAnimation(&_window, "geometry", this);
    _animation->setDuration(animationMs);
    _animation->setEndValue(target);
    connect(_animation, &QPropertyAnimation::finished, this, ended);
    _animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NewTaskLayout::switchTaskType()
{
    _switchTypeAction = true;
    const bool boxOn = _credentials.getUseAuthorization();
    if (const std::optional<int> height = NewTaskHeights::forUrlLayout(_window.height(), boxOn)) {
        setHeight(*height);
        // setHeight left the table alone because of the flag, so it is set here.
        _credentials.showControls(_credentials.getUseAuthorization());
    }
}

void NewTaskLayout::resizeFrame()
{
    _switchTypeAction = false;
    setHeight(NewTaskHeights::forBox(_window.height(), _credentials.getUseAuthorization()));
}

void NewTaskLayout::resizeForEdit()
{
    const bool on = _credentials.getUseAuthorization();
    _credentials.showControls(on);
    QRect frame = _window.geometry();
    frame.setHeight(NewTaskHeights::forEdit(on));
    _window.setGeometry(frame);
}
