/*
 * Paints backgrounds at the widget's current size, from the window colour or from images looked up
 * by name in ImageStore. Setters that change what is drawn store the value and call update(), so
 * the repaint comes later from the event loop. RVMainViewTask has no paint event of its own:
 * drawBackground() draws its images with a painter the caller supplies.
 */
#include "UI/Controls/BackgroundViews.h"

#include "UI/Controls/ColorWithWindowsValues.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/UiLog.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

void KavoMainView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), ColorWithWindowsValues::windowBackgroundColor());
}

void KavoRoundedCornerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would outline the rounded shape in black.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorWithWindowsValues::windowBackgroundColor());
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

KavoUrlAndSearchView::KavoUrlAndSearchView(QWidget* parent) : QWidget(parent)
{
    // Set roles stay through every later change of the application's palette and reach the children.
    const QColor text(20, 20, 20);
    // Only the roles set below become fixed; the others still follow the application's palette.
    // The transparent Base lets the band show through a child that fills itself with that role.
    QPalette p = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, Qt::transparent);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0, 0, 0, 110));
    }
    p.setColor(QPalette::Disabled, QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 0, 0, 110));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0, 0, 0, 110));
    setPalette(p);
}

void KavoUrlAndSearchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // In a view 400 wide and 60 high the band is x 5 to 400, y 36 to 60; the rest is left
    // unpainted.
    ImageStore::drawThreePartImage(painter, QRectF(5, height() - 24, width() - 5, 24), "UrlBGLeft", "UrlBGCenter",
                                   "UrlBGRight");
}

void RVView::setIsDisable(bool disable)
{
    _isDisable = disable;
    // This affects the mouse only: the widget stays enabled, so its look and its keyboard input do
    // not change.
    setAttribute(Qt::WA_TransparentForMouseEvents, disable);
}

void RVView::setBgColor(const QColor& color)
{
    _bgColor = color;
    update();
}

void RVView::setBgImages(const QString& left, const QString& centre, const QString& right)
{
    _bgLImage = left;
    _bgImage = centre;
    _bgRImage = right;
    update();
}

void RVView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A colour never set is invalid and fills nothing. The fill comes first so that the images lie
    // over it.
    if (_bgColor.isValid())
        painter.fillRect(event->rect(), _bgColor);
    if (!_bgImage.isEmpty())
        ImageStore::drawThreePartImage(painter, QRectF(rect()), _bgLImage, _bgImage, _bgRImage);
}

void RVTextFieldBg::setIsBig(bool big)
{
    _isBig = big;
    update();
}

QString RVTextFieldBg::imagePrefix() const
{
    return _isBig ? "descr-" : "url-add-";
}

void RVTextFieldBg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString prefix = imagePrefix();
    ImageStore::drawThreePartImage(painter, QRectF(rect()), prefix + "L", prefix + "C", prefix + "R");
}

void RVSubViewTask::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int leftWidth = ImageStore::naturalSize("itmExpL").width();
    const int rightWidth = ImageStore::naturalSize("itmExpR").width();
    ImageStore::drawImage(painter, QRectF(0, 0, leftWidth, height()), "itmExpL");
    ImageStore::drawImage(painter, QRectF(width() - rightWidth, 0, rightWidth, height()), "itmExpR");
    // The inset is fixed at 9 whatever the end images' widths: in a view 200 wide the centre spans
    // 9 to 191. Drawn last, it covers any part of the ends that reaches further in.
    ImageStore::drawImage(painter, QRectF(9, 0, width() - 18, height()), "itmExpC");
}

RVMainViewTask::RVMainViewTask(QWidget* parent) : QWidget(parent)
{
    // A click gives the focus; Tab passes the view by.
    setFocusPolicy(Qt::ClickFocus);
}

void RVMainViewTask::setIsSelected(bool selected)
{
    _isSelected = selected;
    update();
}

void RVMainViewTask::drawBackground(QPainter& painter) const
{
    const QString state = _isSelected ? "S" : "";
    ImageStore::drawThreePartImage(painter, QRectF(rect()), "task" + state + "L", "task" + state + "C",
                                   "task" + state + "R");
}

void RVMainViewTask::keyPressEvent(QKeyEvent* event)
{
    qCDebug(kavoUi) << "keyDown RVMainViewTask";
    // An accepted key stops here; ignored, it would travel on to the parent widget.
    event->accept();
}
