/*
 * Sizes a chip from its two labels, paints it from images, and handles presses, highlight and
 * blinking in the cell around it. A new name or count first resizes its label, then layoutChip
 * fits the chip to both labels. The badge is computed from the same label widths, so the labels
 * must have their sizes before anything is laid out or painted. Highlight and blink work on the
 * whole cell and leave the chip's selected state alone.
 */
#include "UI/MainWindow/TagPanel/RVTagView.h"

#include "UI/Controls/ImageStore.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>

namespace {

constexpr int chipPadding = 35;
constexpr int nameX = 8;
constexpr int countGapX = 22;
constexpr int blinkIntervalMs = 250;
constexpr qreal bloomRadius = 10;
const QColor plainTextColor(20, 20, 20);
const QColor selectedTextColor(Qt::white);

QFont chipFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

} // namespace

RVTagSubView::RVTagSubView(QWidget* parent) : QWidget(parent), _tagName(new QLabel(this)), _taskCount(new QLabel(this))
{
    _tagName->setFont(chipFont());
    _taskCount->setFont(chipFont());
    _taskCount->setAlignment(Qt::AlignCenter);
    applyTextColor();
}

void RVTagSubView::setIsSelected(bool selected)
{
    _isSelected = selected;
    applyTextColor();
    update();
}

QColor RVTagSubView::textColor() const
{
    return _isSelected ? selectedTextColor : plainTextColor;
}

void RVTagSubView::applyTextColor()
{
    // The chip's art is light, or blue while selected, in either look: its text never takes the look's colour.
    for (QLabel* label : {_tagName, _taskCount}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textColor());
        label->setPalette(palette);
    }
}

void RVTagSubView::setTagNameValue(const QString& name)
{
    _tagName->setText(name);
    _tagName->adjustSize();
    // The limit comes from the cell around the chip, as the chip's own width follows its text. It
    // is read only here, so the cell needs its width before the name is set.
    const int available = parentWidget() ? parentWidget()->width() : width();
    const int nameWidth = QFontMetrics(chipFont()).horizontalAdvance(name);
    _tagName->setToolTip(nameWidth + 44 >= available ? name : QString());
    // With 180 available, a label 150 wide gives 205 and is cut to 120; one 100 wide stays. The
    // lower bound of 0 serves cells narrower than 60.
    if (_tagName->width() + 55 >= available)
        _tagName->resize(std::max(0, available - 60), _tagName->height());
    placeLabels();
    update();
}

void RVTagSubView::setTaskCountValue(int count)
{
    _taskCount->setText(count >= 1000 ? QStringLiteral("999+") : QString::number(count));
    _taskCount->adjustSize();
    placeLabels();
    update();
}

void RVTagSubView::placeLabels()
{
    // Both centred, the name a point higher.
    _tagName->move(nameX, (height() - _tagName->height()) / 2 - 1);
    _taskCount->move(_tagName->width() + countGapX, (height() - _taskCount->height()) / 2);
}

RVTagSubView::BadgeLayout RVTagSubView::badgeLayout() const
{
    const qreal name = _tagName->width();
    const qreal count = _taskCount->width();
    // The middle starts at the count label's own x and ends where the right cap begins: with a
    // name 60 and a count 20 wide, left is 75, middle 82, its width 18 and right 100.
    return {name + 15, name + 22, count - 2, name + count + 20};
}

void RVTagSubView::resizeEvent(QResizeEvent*)
{
    placeLabels();
}

void RVTagSubView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString prefix = _isSelected ? QStringLiteral("tag2-") : QStringLiteral("tag1-");
    ImageStore::drawThreePartImage(painter, rect(), prefix + "01", prefix + "02", prefix + "02");

    const BadgeLayout badge = badgeLayout();
    const qreal y = _tagName->y() + 1.5;
    const qreal h = _taskCount->height();
    const auto capWidth = [&](const char* name) {
        const QSize natural = ImageStore::naturalSize(name);
        // Caps keep their proportions at the badge's height: an image 14 by 28 drawn 14 high is 7
        // wide. One without a valid size gets width 0, which also avoids dividing by zero.
        return natural.isValid() && natural.height() > 0 ? natural.width() * h / natural.height() : 0.0;
    };
    ImageStore::drawImage(painter, QRectF(badge.left, y, capWidth("tag-round-01"), h), "tag-round-01");
    ImageStore::drawImage(painter, QRectF(badge.middle, y, std::max<qreal>(0, badge.middleWidth), h), "tag-round-02");
    ImageStore::drawImage(painter, QRectF(badge.right, y, capWidth("tag-round-03"), h), "tag-round-03");
}

RVTagView::RVTagView(QWidget* parent) : QWidget(parent), _tagView(new RVTagSubView(this)) {}

void RVTagView::highlight(bool on)
{
    _highlight = on;
    update();
}

void RVTagView::mousePressEvent(QMouseEvent* event)
{
    // The chip does not handle presses, so Qt passes them up to the cell in the cell's
    // coordinates, and the chip's geometry tells the two cases apart.
    if (!_tagView->geometry().contains(event->position().toPoint())) {
        Q_EMIT pressedBesideTag();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RVTagView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag is a press of the plain widget, never a new deselection.
    QWidget::mousePressEvent(event);
}

void RVTagView::setTagName(const QString& name)
{
    _tagView->setTagNameValue(name);
    layoutChip();
}

void RVTagView::setTaskCount(int count)
{
    _tagView->setTaskCountValue(count);
    layoutChip();
}

void RVTagView::layoutChip()
{
    const int chipWidth = _tagView->tagName()->width() + _tagView->taskCount()->width() + chipPadding;
    _tagView->setGeometry(0, 0, chipWidth, height());
}

void RVTagView::resizeEvent(QResizeEvent*)
{
    layoutChip();
}

void RVTagView::paintEvent(QPaintEvent*)
{
    // The flag is cleared as it is read, so the following repaint draws the cell plain without a
    // call to highlight(false).
    if (std::exchange(_highlight, false)) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(230, 230, 230));
    }
}

bool RVTagView::isBlinking() const
{
    return _blinkTimer && _blinkTimer->isActive();
}

void RVTagView::doBlink()
{
    if (!_blinkTimer) {
        _blinkTimer = new QTimer(this);
        _blinkTimer->setInterval(blinkIntervalMs);
        connect(_blinkTimer, &QTimer::timeout, this, [this] { blink(); });
    }
    // A restart during a bloom leaves it on; its removal then counts as the first of the two.
    _blinkCount = 0;
    _blinkTimer->start();
}

void RVTagView::blink()
{
    // On, off, on, off: the timer stops on the tick that takes the second bloom away.
    _blooming = !_blooming;
    if (_blooming) {
        auto* bloom = new QGraphicsDropShadowEffect(this);
        bloom->setOffset(0, 0);
        bloom->setBlurRadius(bloomRadius);
        bloom->setColor(QColor(255, 255, 255, 220));
        setGraphicsEffect(bloom);
    } else {
        setGraphicsEffect(nullptr);
        // Only removals count: on at 250 ms, off at 500, on at 750, off at 1000, where the count
        // reaches 2.
        if (++_blinkCount >= 2)
            _blinkTimer->stop();
    }
}
