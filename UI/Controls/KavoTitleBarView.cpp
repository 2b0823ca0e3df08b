/*
 * Paints a window's title bar and runs its three buttons as one group. A click, or a shortcut
 * acting as a click, is sent through ActionRouter from the window's first responder at that
 * moment. Mouse moves on the bar and enter and leave events filtered from the buttons both feed
 * setGroupRollover(), so the buttons light up together. Changes of activation or palette recolour
 * the title and repaint. createButtonsWithGroudId() comes before updateButtons(), which skips
 * buttons that do not exist yet.
 */
#include "UI/Controls/KavoTitleBarView.h"

#include "UI/Controls/ActionRouter.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/RoundedRectangle.h"
#include "UI/Controls/TitleBarButton.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>

namespace {

struct BarColors {
    QColor top, bottom, line;
};

// Inactive bars use the same colour at top and bottom, so the gradient comes out flat; the bottom
// line depends on dark mode alone.
BarColors barColors(bool dark, bool active)
{
    if (dark)
        return active ? BarColors{QColor(66, 66, 66), QColor(53, 53, 53), QColor(70, 70, 70)}
                      : BarColors{QColor(45, 45, 45), QColor(45, 45, 45), QColor(70, 70, 70)};
    return active ? BarColors{QColor(232, 232, 232), QColor(211, 211, 211), QColor(183, 183, 183)}
                  : BarColors{QColor(246, 246, 246), QColor(246, 246, 246), QColor(183, 183, 183)};
}

} // namespace

KavoTitleBarView::KavoTitleBarView(QWidget* parent) : QWidget(parent)
{
    // Qt sends move events without a pressed button only with tracking on, and mouseMoveEvent()
    // needs them to follow the pointer through the gaps.
    setMouseTracking(true);
    // The look also follows the application's activation, which can come after the window's.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] {
        applyTitleColor();
        update();
    });
}

void KavoTitleBarView::createButtonsWithGroudId(const QString& groupId)
{
    // Stored first because addButton() hands _groupId to the buttons it creates.
    _groupId = groupId;
    _btnClose = addButton(int(StandardAction::performClose), QKeySequence(Qt::CTRL | Qt::Key_W));
    _btnMinimize = addButton(int(StandardAction::performMiniaturize), QKeySequence(Qt::CTRL | Qt::Key_M));
    _btnZoom = addButton(int(StandardAction::performZoom), QKeySequence());
    // The buttons are centred in the height the bar has now, and resizeEvent() moves just the
    // title, so give the bar its height before this call.
    const int y = (height() - _btnClose->height()) / 2;
    _btnClose->move(12, y);
    _btnMinimize->move(_btnClose->x() + _btnClose->width() + 4, y);
    _btnZoom->move(_btnMinimize->x() + _btnMinimize->width() + 4, y);
}

TitleBarButton* KavoTitleBarView::addButton(int action, const QKeySequence& keyEquivalent)
{
    auto* button = new TitleBarButton(_groupId, this);
    button->installEventFilter(this);
    // The first responder is looked up at the click, not when the button is made, because the
    // focus may have moved in between.
    connect(button, &QAbstractButton::clicked, this, [this, button, action] {
        ActionRouter::sendAction(StandardAction(action), button, ActionRouter::firstResponder(window()));
    });
    if (!keyEquivalent.isEmpty()) {
        // A key equivalent acts like a click, so a disabled button ignores it.
        auto* shortcut = new QShortcut(keyEquivalent, this);
        // The shortcut works wherever the focus is inside this window, and not while another
        // window is active.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    button->show();
    return button;
}

// Reads the enabled state at the time of the call, so call it again after enabling or disabling a
// button.
void KavoTitleBarView::updateButtons()
{
    const struct {
        TitleBarButton* button;
        const char* name;
    } buttons[] = {{_btnClose, "close"}, {_btnMinimize, "minimize"}, {_btnZoom, "zoom"}};
    for (const auto& b : buttons) {
        if (!b.button)
            continue;
        if (!b.button->isEnabled()) {
            setDisabledImages(b.button);
            continue;
        }
        const QString name = b.name;
        b.button->setImages(name, name + "-pressed", name + "-rollover", "disable", "disable");
    }
}

void KavoTitleBarView::setDisabledImages(TitleBarButton* button)
{
    button->setImages("disable", "disable", "disable", "disable", "disable");
}

void KavoTitleBarView::setTitleValue(const QString& text)
{
    // Deleting the old label also takes it out of the bar's children; on the first call the
    // pointer is null and delete does nothing. A pointer got earlier from title() is invalid after
    // this.
    delete _title;
    _title = new QLabel(text, this);
    _title->setAlignment(Qt::AlignCenter);
    // Keeps markup characters in a title from being read as rich text.
    _title->setTextFormat(Qt::PlainText);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents); // a press on the title moves the window
    QFont font = _title->font();
    font.setPixelSize(13);
    _title->setFont(font);
    _title->show();
    _title->adjustSize();
    applyTitleColor();
    layoutTitle();
}

void KavoTitleBarView::layoutTitle()
{
    if (!_title)
        return;
    const int labelHeight = _title->sizeHint().height();
    // Centred vertically one pixel above the middle, with whole-pixel halves.
    const int fromBottom = height() / 2 - labelHeight / 2 + 1;
    // In a 22-px bar a 16-px label gets fromBottom = 11 - 8 + 1 = 4 and so starts at y = 22 - 4 -
    // 16 = 2, with 2 px above it and 4 below. The equal margins at both sides keep the title
    // centred on the bar and off the buttons at the left.
    _title->setGeometry(titleMargin, height() - fromBottom - labelHeight, width() - 2 * titleMargin, labelHeight);
}

void KavoTitleBarView::applyTitleColor()
{
    if (!_title)
        return;
    QPalette p = _title->palette();
    // The active colour comes from the application's palette, because the label's own entry was
    // overwritten by the previous call and may hold the secondary colour.
    p.setColor(QPalette::WindowText, isActiveLook() ? QGuiApplication::palette().color(QPalette::WindowText)
                                                    : Appearance::secondaryLabelColor());
    _title->setPalette(p);
}

bool KavoTitleBarView::isActiveLook() const
{
    return window()->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QPainterPath KavoTitleBarView::clippingPathWithRect(const QRectF& rect, qreal radius)
{
    return RoundedRectangle::bezierPathWithRoundedRect(rect, float(radius),
                                                       RoundedRectangle::TopLeft | RoundedRectangle::TopRight);
}

void KavoTitleBarView::paintEvent(QPaintEvent*)
{
    const BarColors colors = barColors(Appearance::isDark(), isActiveLook());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipping comes before both fills, so the gradient leaves the top corners unpainted.
    painter.setClipPath(clippingPathWithRect(QRectF(rect()), cornerRadius));
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, colors.top);
    gradient.setColorAt(1, colors.bottom);
    painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.line);
}

void KavoTitleBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTitle();
}

bool KavoTitleBarView::event(QEvent* event)
{
    // Qt hands a window's activation to its children as these two.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
        event->type() == QEvent::PaletteChange) {
        // Recolouring the label from here does not loop: its palette change is sent to the label,
        // not to the bar.
        applyTitleColor();
        update();
    }
    return QWidget::event(event);
}

// The united rectangle covers the 4-px gaps as well. Before the buttons exist it is empty and
// contains no point, so the rollover stays off.
QRect KavoTitleBarView::buttonGroupRect() const
{
    QRect group;
    for (const TitleBarButton* b : {_btnClose, _btnMinimize, _btnZoom})
        if (b)
            group = group.united(b->geometry());
    return group;
}

void KavoTitleBarView::setGroupRollover(bool rollover)
{
    for (TitleBarButton* b : {_btnClose, _btnMinimize, _btnZoom})
        if (b)
            b->setGroupRollover(rollover);
}

void KavoTitleBarView::mouseMoveEvent(QMouseEvent* event)
{
    // Over a gap the pointer is on the bar itself, so the test here keeps the group lit there and
    // turns it off once the pointer moves past the group.
    setGroupRollover(buttonGroupRect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void KavoTitleBarView::leaveEvent(QEvent* event)
{
    setGroupRollover(false);
    QWidget::leaveEvent(event);
}

bool KavoTitleBarView::eventFilter(QObject* watched, QEvent* event)
{
    // The gaps between the buttons belong to the group: only leaving the group's rectangle ends the rollover.
    if (event->type() == QEvent::Enter)
        setGroupRollover(true);
    else if (event->type() == QEvent::Leave)
        setGroupRollover(buttonGroupRect().contains(mapFromGlobal(QCursor::pos())));
    // The base filter returns false, so the buttons still receive their own enter and leave
    // events.
    return QWidget::eventFilter(watched, event);
}
