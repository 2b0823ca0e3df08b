/*
 * Paints buttons, a label and table cells with fixed offsets and colours while Qt keeps handling
 * their state. The buttons choose title, image and colour from the pressed state at paint time.
 * The check-box delegate asks the style for the box's place and uses it to decide whether a mouse
 * event toggles, selects or may edit. The label draws its shadow through the shared shadow code
 * and then the text over it.
 */
#include "UI/Controls/SkinnedCells.h"

#include "UI/Controls/Appearance.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Shadows.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOptionButton>

#include <cmath>

namespace {

// Points are pixels here: a font set in points is read as that many pixels.
qreal sizeOf(const QFont& font)
{
    // Qt reports a pixel size of -1 for a font that was set in points.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

void drawButtonBevel(QPushButton* button, QPainter& painter)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // The generic initialisation knows nothing of a button being held down, so that state is added
    // by hand.
    if (button->isDown())
        option.state |= QStyle::State_Sunken;
    button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);
}

} // namespace

KavoButtonCell::KavoButtonCell(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

QFont KavoButtonCell::titleFont() const
{
    // Qt sets this attribute when a font is assigned to the widget itself; otherwise the
    // application's font is used, bold at 12 px.
    if (testAttribute(Qt::WA_SetFont))
        return font();
    QFont bold = QApplication::font();
    bold.setPixelSize(12);
    bold.setBold(true);
    return bold;
}

QRect KavoButtonCell::titleRect(const QFont& font, const QRect& frame, const QString& title)
{
    const QSizeF text = QFontMetricsF(font).size(Qt::TextSingleLine, title);
    qreal x = frame.x() + (frame.width() - text.width()) / 2;
    // In a 24 px high frame at y 0, text 13 px high starts at -1 + 5.5 = 4.5.
    qreal y = frame.y() - 1 + (frame.height() - text.height()) / 2;
    // The two tests add up: a 10 px font moves down by 2, so the 4.5 above becomes 6.5, while an
    // 11 px font moves down by 1.
    if (sizeOf(font) < 12)
        y += 1;
    if (sizeOf(font) < 11)
        y += 1;
    // Whole pixels that still hold the text.
    const int left = int(std::floor(x));
    const int top = int(std::floor(y));
    // The far edges are rounded up from the unrounded position: a top of 6.5 and a height of 13
    // give rows 6 to 20, a height of 14.
    return QRect(left, top, int(std::ceil(x + text.width())) - left, int(std::ceil(y + text.height())) - top);
}

void KavoButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool pressed = isDown();
    ImageStore::drawThreePartImage(painter, QRectF(rect()), pressed ? leftImgNameAlt : leftImgName,
                                   pressed ? centerImgNameAlt : centerImgName,
                                   pressed ? rightImgNameAlt : rightImgName);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // One pixel above the centre, like the title: a 16 px icon in a 24 px button starts at y
        // 3.
        icon().paint(&painter, QRect(15, (height() - size.height()) / 2 - 1, size.width(), size.height()));
    }
    QColor color = textColor.isValid() ? textColor : palette().color(QPalette::ButtonText);
    // Without a pressed colour the button keeps its normal one while held down.
    if (pressed && textColorPressed.isValid())
        color = textColorPressed;
    const QFont font = titleFont();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(titleRect(font, rect(), text()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void KButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Draws only the bevel, without the label, so that the title can be placed separately below.
    drawButtonBevel(this, painter);
    // An empty alternate title leaves the normal one showing while pressed.
    const QString title = isDown() && !alternateTitle.isEmpty() ? alternateTitle : text();
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect().translated(0, 3), Qt::AlignCenter | Qt::TextSingleLine, title);
}

void KavoPopupCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An open menu counts as pressed too, so the title stays shifted until the menu closes.
    const bool pressed = isDown() || (menu() && menu()->isVisible());
    const QString title = pressed && !alternateTitle.isEmpty() ? alternateTitle : text();
    QRect titleRect = rect().adjusted(4, 0, -4, 0);
    if (pressed)
        titleRect.translate(3, 0);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

QColor KavoFileCheckCell::titleColor(bool highlighted) const
{
    // The dark look wins over textColor even for rows that are not selected.
    if (highlighted || Appearance::isDark())
        return Qt::white;
    return textColor;
}

QRect KavoFileCheckCell::checkBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Fills in the item's check state, icon and text, from which the style works out where the box
    // lies. Asking the style keeps the clickable area in step with the painted box.
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
}

void KavoFileCheckCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    const QColor color = titleColor(option.state & QStyle::State_Selected);
    // Styles take one role for plain rows and the other for selected ones; setting both gives the
    // chosen colour in either case.
    opt.palette.setColor(QPalette::Text, color);
    opt.palette.setColor(QPalette::HighlightedText, color);
    // The style outlines the check box in a shade of the window colour, which vanishes on the dark rows.
    if (Appearance::isDark())
        opt.palette.setColor(QPalette::Window, QColor(150, 150, 150));
    QStyledItemDelegate::paint(painter, opt, index);
}

// Returning true consumes the event, and returning false leaves it to the view. On the box only
// the press is passed on, so a double click there opens no editor; off the box the press and the
// double click are passed on.
bool KavoFileCheckCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onBox = checkBoxRect(option, index).contains(mouse->position().toPoint());
        // Toggling waits for the release of the left button, and the item's flags must allow it. A
        // double click sends two releases and so toggles twice.
        if (onBox && mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonRelease &&
            (index.flags() & Qt::ItemIsUserCheckable)) {
            // A partially checked item becomes checked, since only a fully checked one is cleared.
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        if (onBox)
            return event->type() != QEvent::MouseButtonPress; // the press still selects the row
        // Off the box a click selects the row and nothing more; only a double click edits.
        return event->type() == QEvent::MouseButtonRelease;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The base class toggles a checkable item on these keys.
        if (key == Qt::Key_Space || key == Qt::Key_Select)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        return true; // keys start no editing either
    }
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
}

QWidget* KavoFileCheckCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Text editors get black on white whatever the look, so the row's white text colour never ends
    // up on a white field. Other editor types keep their palette.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        QPalette p = line->palette();
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::Base, Qt::white);
        line->setPalette(p);
    }
    return editor;
}

void KavoFileTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Only the top edge moves: a 20 px row leaves 18 px to draw in, and nothing spills into the
    // row below.
    opt.rect = option.rect.adjusted(0, 2, 0, 0);
    QStyledItemDelegate::paint(painter, opt, index);
}

void KavoShadowCell::drawInterior(QPainter& painter, const QRect& frame, const QString& text, const QFont& font,
                                  const QColor& color, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    QPainterPath glyphs;
    const QRect bounds = QFontMetrics(font).boundingRect(frame, int(alignment) | Qt::TextSingleLine, text);
    // The path is placed by its baseline, not its top, hence the ascent: a top of 10 and an ascent
    // of 12 put the baseline at 22.
    glyphs.addText(bounds.left(), bounds.top() + QFontMetrics(font).ascent(), font, text);
    // Drawn before the text so that the text covers it; an alpha of 77 out of 255 is about 30
    // percent black.
    Shadows::drawDropShadow(painter, glyphs, QColor(0, 0, 0, 77), QPointF(0, 2), 2);
    painter.setPen(color);
    painter.drawText(frame, int(alignment) | Qt::TextSingleLine, text);
    painter.restore();
}

void KavoShadowCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Replaces the label's own painting, so the text stays on one line and line breaks appear as
    // spaces.
    drawInterior(painter, contentsRect(), text(), font(), palette().color(QPalette::WindowText), alignment());
}
