#include "UI/Preferences/SKScheduleGridView.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "UI/Controls/RoundedRectangle.h"
#include "UI/Controls/UiLog.h"
#include "UI/Preferences/SKScheduleGridItemView.h"

#include <QtCore/QLocale>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace {

constexpr std::chrono::milliseconds kSaveDelay{1000};
constexpr int kLabelFontPixels = 10;

// A cell keeps 32 bits; a larger stored state is none of ours anyway, so it shows as any unknown state and the
// week keeps it as stored until the cell is changed.
int cellState(int64_t stored)
{
    return int(std::clamp<int64_t>(stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

SKScheduleGridView::SKScheduleGridView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    loadScheduleList();
    initUI();
    setEnabled(false);
}

SKScheduleGridView::~SKScheduleGridView()
{
    // A pane closed within a second of the last change must not lose it.
    if (_saver.isPending()) {
        _saver.cancel();
        storeSchedule();
    }
}

void SKScheduleGridView::loadScheduleList()
{
    const Platform::Value& stored =
        Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), HelperSettings::kSpeedLimitScheduleKey);
    ScheduleWeek::Reading reading = ScheduleWeek::read(stored);
    _week = reading.week;
    if (reading.missing) {
        saveScheduleList();
        return;
    }
    // The sound cells are shown and the next change stores a whole week over the damaged one.
    if (!reading.fault.empty())
        qCWarning(kavoUi) << "stored week schedule is damaged, unreadable cells show 0:" << reading.fault.c_str();
}

void SKScheduleGridView::initUI()
{
    const int W = width();
    const int H = height();
    const int c = int(W * 0.125);
    const int r = H / 25;
    for (int day = 0; day < ScheduleWeek::days; ++day) {
        const int x = c - 14 + day * (c + 2);
        addWeekLabel(day, QRect(x, 1, c + 1, r - 1));
        for (int hour = 0; hour < ScheduleWeek::hours; ++hour) {
            const QRect frame(x, (hour + 1) * r + 1, c + 1, r - 1);
            _items.push_back(new SKScheduleGridItemView(frame, hour, day, cellState(_week.state(day, hour)), this));
        }
    }
    for (int hour = 0; hour < ScheduleWeek::hours; ++hour) {
        // The label's bottom edge sits one point below its row's cells.
        const QString text = QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
        labelWithString(text, QRect(0, (hour + 2) * r + 1 - 10, 10, 10));
    }
}

void SKScheduleGridView::refreshItems()
{
    for (SKScheduleGridItemView* item : _items)
        item->update();
}

SKScheduleGridItemView* SKScheduleGridView::getViewForEvent(QPointF point) const
{
    for (SKScheduleGridItemView* item : _items)
        if (SKScheduleGridItemView* hit = item->hitTest(point))
            return hit;
    return nullptr;
}

void SKScheduleGridView::setState(int state, SKScheduleGridItemView* item)
{
    item->setState(state);
    _week.setState(int(item->dayOfWeek()), item->hour(), state);
    saveScheduleList();
}

void SKScheduleGridView::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    _currentState = -1;
    if (SKScheduleGridItemView* item = getViewForEvent(event->position())) {
        item->mouseDown();
        _currentState = item->state();
        setState(_currentState, item);
    }
    _startPoint = event->position();
}

void SKScheduleGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!isEnabled() || !(event->buttons() & Qt::LeftButton))
        return;
    _endPoint = event->position();
    if (_currentState >= 0) {
        for (SKScheduleGridItemView* item : _items)
            if (RoundedRectangle::intersectLineWith(_startPoint, _endPoint, QRectF(item->geometry())))
                setState(_currentState, item);
    }
    _startPoint = _endPoint;
}

void SKScheduleGridView::saveScheduleList()
{
    _saver.arm(kSaveDelay, [this] { storeSchedule(); });
}

void SKScheduleGridView::storeSchedule()
{
    const Platform::Value week = _week.value();
    KavoSettingsSingleton::setSettingObject(week, HelperSettings::kSpeedLimitScheduleKey);
    Q_EMIT scheduleChanged(week);
}

QLabel* SKScheduleGridView::labelWithString(const QString& text, const QRect& rect)
{
    auto* label = new QLabel(text, this);
    QFont font = label->font();
    font.setPixelSize(kLabelFontPixels);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sized to its text with the bottom-left corner kept, as the rows are laid out from it.
    const QSize size = label->sizeHint();
    label->setGeometry(rect.left(), rect.bottom() + 1 - size.height(), size.width(), size.height());
    return label;
}

void SKScheduleGridView::addWeekLabel(int day, const QRect& rect)
{
    // Qt numbers the days from Monday = 1; the grid's columns start with Sunday.
    const QString name = QLocale().dayName(day == 0 ? 7 : day, QLocale::ShortFormat);
    QLabel* label = labelWithString(name, rect);
    label->move(rect.left() + (rect.width() - label->width()) / 2, label->y());
}
