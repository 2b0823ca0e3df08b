/*
 * Keeps the look of one task row and paints it. Updates read the task and store finished texts,
 * colours and image names in _look, and painting and hit testing then work from _look without
 * touching the task. The progress step runs on each update, while the state step runs only when
 * the state differs from _oldState or the update is forced. Texts, speed and the last error are
 * carried between updates so that brief gaps in the data do not blank the row. Clicks go out
 * through the callbacks in _actions.
 */
#include "UI/MainWindow/TaskList/RVTaskView.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/StringFormSize.h"
#include "Model/Records/RVUrl.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/ColorWithWindowsValues.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/TaskList/TaskPictures.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

namespace {

// The state numbers this row treats specially. They must match what stateValue() returns; a number
// not listed gets the start button and the plain progress bar.
enum State {
    Downloading = 2,
    Queued = 5,
    Failed = 8,
    Finished = 9,
    ResumableError = 11,
    TooManyErrors = 12,
    Finalizing = 14
};

// A per-task limit of exactly this many bytes per second hides the speed.
constexpr uint32_t hiddenSpeedLimit = 1024;
const QColor limitedSpeedColor(232, 95, 43);

// Active area of a row: clicks left of it or right of it belong to nothing.
constexpr int activeLeft = 15;
constexpr int activeRightMargin = 5;

// Layout inside the 50-px row.
constexpr int backgroundX = 18;
// The left inset of 18 plus 20 on the right: a row 400 wide gets a background from 18 to 380.
constexpr int backgroundWidthLoss = 38;
constexpr int textX = 72;
constexpr int textRightMargin = 30;
constexpr int barHeight = 2;
const QColor darkRow(52, 55, 61);
const QColor darkSelectedRow(45, 68, 104);
const QColor darkRowLine(30, 32, 36);

bool isErrorState(int state)
{
    return state == Failed || state == ResumableError || state == TooManyErrors;
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool isUrlTask(const RVTask& task)
{
    return task.typeValue() == 0;
}

QFont pixelFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

RVTaskView::RVTaskView(uint32_t uid, const TaskRowActions& actions) : _uid(uid), _actions(actions) {}

QColor RVTaskView::stateTextColor() const
{
    return _look.stateColor.value_or(ColorWithWindowsValues::lblColor());
}

// Drops what belonged to the previous task before reading the new one. No task state is expected
// to equal -1, so the update below runs the state step and the icon step even without force.
void RVTaskView::setTask(RVTask& task)
{
    _prevMess.clear();
    _lastError.reset();
    _look.sizeLine.clear();
    _oldState = -1;
    updateTask(task, false);
    _oldState = task.stateValue();
}

void RVTaskView::updateTask(RVTask& task, bool force)
{
    // Forgets the carried speed, so a forced update cannot show an old reading as the present one.
    if (force)
        _prevSpeed = 0;
    if (isUrlTask(task))
        if (const auto* url = dynamic_cast<const RVUrl*>(&task))
            _look.fileName = qs(url->targetFileNameRepresentation());
    // Progress comes before state because both write the same lines. On a state change the state
    // text replaces the speed just written, and the speed appears again with the next update.
    changeProgressValue(task);
    const int state = task.stateValue();
    if (force || state != _oldState) {
        changeTaskState(task);
        _oldState = state;
    }
    // Done on each update and not only on a state change, since the colour also depends on the
    // light or dark look.
    updateBarColor(state);
    updatePriority(task);
}

void RVTaskView::updateBarColor(int state)
{
    if (state == Downloading || state == Finalizing)
        _look.barColor = QColor(38, 120, 245);
    else if (Appearance::isDark())
        _look.barColor = QColor(91, 107, 132);
    else
        _look.barColor = QColor(38, 120, 245, 128);
}

void RVTaskView::updatePriority(const RVTask& task)
{
    const uint32_t priority = task.priorityValue();
    // Priorities are stored from 0 and shown from 1: 0 gives [1], 9999 gives [10000], and 10000 or
    // more shows nothing.
    if (task.stateValue() == Finished || priority > 9999)
        _look.priority.clear();
    else
        _look.priority = QStringLiteral("[%1]").arg(priority + 1);
}

void RVTaskView::changeProgressValue(RVTask& task)
{
    const int state = task.stateValue();
    if (state != Downloading)
        _prevTimeLeft.clear();
    updateSpeed(task);
    // Refreshed only while data flows, so a short stall during a download keeps the last estimate
    // in the size line.
    if (task.loadSpeedValue() >= 1)
        _prevTimeLeft = qs(task.leftTimeRepresentation());
    if (isUrlTask(task)) {
        const QString size = qs(task.fileSizeRepresentation());
        if (size.isEmpty()) {
            _look.sizeLine.clear();
        } else {
            const QString loaded = qs(task.loadedSizeRepresentation());
            // The Japanese text receives the total before the loaded amount, so the arguments are
            // swapped for that locale.
            const bool sizeFirst = QLocale().name().startsWith(QLatin1String("ja"));
            _look.sizeLine = Localized::textWithArguments("lblProgressTaskInfo",
                                                          sizeFirst ? QStringList{size, loaded, _prevTimeLeft}
                                                                    : QStringList{loaded, size, _prevTimeLeft});
        }
    }
    // While finalizing, the bar stays where the download left it.
    if (state != Finalizing)
        _look.barValue = task.loadedPercentValue();
    // Comes after the size line is built, so an error message replaces the sizes.
    if (isErrorState(state))
        showErrorMess(task);
    if (state == Finished)
        _look.sizeLine =
            task.loadedSizeValue() != 0 ? qs(task.loadedSizeRepresentation()) : qs(task.fileSizeRepresentation());
    if (state == Finalizing)
        _look.sizeLine.clear();
}

void RVTaskView::updateSpeed(RVTask& task)
{
    const int64_t speed = task.loadSpeedValue();
    _emptySpeedCount = speed > 0 ? 0 : _emptySpeedCount + 1;
    // A zero reading borrows the previous speed. After 500, 0, 0, 0 the value used is 500 each
    // time; the third zero then stores 0, and a fourth leaves the line as it was.
    const int64_t shown = speed != 0 ? speed : std::max<int64_t>(_prevSpeed, 0);
    const uint32_t limit = task.speedLimitValue();
    if (shown > 0 && task.stateValue() == Downloading && limit != hiddenSpeedLimit) {
        _look.stateLine = QStringLiteral("↓ ") + qs(StringFormSize::stringFromSpeedDec(shown, true));
        // A speed under a per-task limit gets its own colour; without one, the default label
        // colour applies.
        _look.stateColor = limit != 0 ? std::optional(limitedSpeedColor) : std::nullopt;
    }
    // The first two zero readings in a row are not stored, which is what keeps the earlier speed
    // available above.
    if (_emptySpeedCount == 0 || _emptySpeedCount >= 3)
        _prevSpeed = speed;
}

void RVTaskView::changeTaskState(RVTask& task)
{
    const int state = task.stateValue();
    if (isUrlTask(task)) {
        if (task.loadedSizeValue() == 0)
            _look.sizeLine.clear();
        if (isErrorState(state))
            showErrorMess(task);
        // A filled size line is remembered, and an empty one is restored from that memory. The
        // file size is the last resort, used when neither exists and the task is not finalizing.
        if (!_look.sizeLine.isEmpty())
            _prevMess = _look.sizeLine;
        else if (!_prevMess.isEmpty())
            _look.sizeLine = _prevMess;
        else if (state != Finalizing)
            _look.sizeLine = qs(task.fileSizeRepresentation());
    }
    if (const auto* url = dynamic_cast<const RVUrl*>(&task))
        _look.stateLine = qs(url->stateTextValueRepresentation());
    _look.stateColor.reset();
    if (state != Finalizing)
        _look.barValue = task.loadedPercentValue();
    // Queued and finalizing tasks also show the pause picture, though finalizing leaves the button
    // disabled.
    const bool pauses = state == Downloading || state == Queued || state == Finalizing;
    _look.buttonImage = pauses ? QStringLiteral("TaskPause") : QStringLiteral("TaskStart");
    _look.buttonPressedImage = pauses ? QStringLiteral("TaskPausePress") : QStringLiteral("TaskStartPress");
    _look.buttonEnabled = state != Finalizing;
    // Needs _oldState to still hold the previous state, so callers must not update it before this
    // point.
    changeTaskIcon(task);
}

void RVTaskView::changeTaskIcon(RVTask& task)
{
    const int state = task.stateValue();
    // Pictures are fetched only on a real state change; a forced update in the same state keeps
    // the present one.
    if (state == _oldState)
        return;
    const bool finished = state == Finished;
    if (finished) {
        if (isUrlTask(task))
            _look.sizeLine =
                task.loadedSizeValue() != 0 ? qs(task.loadedSizeRepresentation()) : qs(task.fileSizeRepresentation());
        _look.icon = TaskPictures::pictureOfTask(task, iconRect().size());
    } else {
        // Releases the file picture when a finished task goes back to another state.
        _look.icon = QPixmap();
    }
    _look.buttonVisible = !finished;
    _look.barVisible = !finished;
    _look.iconVisible = finished;
    _oldState = state;
}

void RVTaskView::updatePicture(const RVTask& task)
{
    // Refreshes the picture without a state change, and does nothing for rows that show a button.
    if (_look.iconVisible)
        _look.icon = TaskPictures::pictureOfTask(task, iconRect().size());
}

void RVTaskView::showErrorMess(const RVTask& task)
{
    const std::vector<KavoLogItem>& log = task.downloadLog();
    if (log.empty())
        return;
    const KavoLogItem& newest = log.back();
    // Once a log entry has been held, a newer one without an error code replaces the line even if
    // its message is empty. In the other cases an empty message leaves the line alone.
    if (_lastError && newest.errCode().value_or(0) == 0) {
        _lastError = newest;
        _look.sizeLine = qs(newest.message());
    } else if (!newest.message().empty()) {
        _look.sizeLine = qs(newest.message());
        _lastError = newest;
    }
}

RVTaskView::Area RVTaskView::areaAt(QPoint point, int width) const
{
    // In a row 400 wide, x from 15 to 394 is active.
    if (point.x() < activeLeft || point.x() >= width - activeRightMargin)
        return Area::Outside;
    // The icon of a finished task takes the button's place and reacts in the same area.
    if ((_look.buttonVisible || _look.iconVisible) && buttonRect().contains(point))
        return Area::Button;
    return Area::Body;
}

QRect RVTaskView::buttonRect()
{
    // A 32-px square with 9 px above and below, which centres it in the 50-px row.
    return QRect(30, 9, 32, 32);
}

QRect RVTaskView::iconRect()
{
    return buttonRect();
}

void RVTaskView::paint(QPainter& painter, const QRect& rect, bool buttonPressed) const
{
    painter.save();
    // From here on coordinates are relative to the row; the restore at the end undoes this shift
    // along with pen, font and opacity.
    painter.translate(rect.topLeft());
    const int width = rect.width();
    const QString look = _selected ? QStringLiteral("Selected") : QString();
    const QString left = QStringLiteral("TaskBG%1Left").arg(look);
    // The height comes from the light artwork in both looks, so dark rows are equally tall.
    const QRectF background(backgroundX, 0, width - backgroundWidthLoss, ImageStore::naturalSize(left).height());
    if (Appearance::isDark()) {
        // The row artwork is drawn for the light look only.
        painter.fillRect(background.adjusted(0, 0, 0, -1), _selected ? darkSelectedRow : darkRow);
        painter.fillRect(QRectF(background.left(), background.bottom() - 1, background.width(), 1), darkRowLine);
    } else {
        ImageStore::drawThreePartImage(painter, background, left, QStringLiteral("TaskBG%1Center").arg(look),
                                       QStringLiteral("TaskBG%1Right").arg(look));
    }

    if (_look.iconVisible) {
        painter.drawPixmap(iconRect(), _look.icon);
    } else if (_look.buttonVisible) {
        if (!_look.buttonEnabled)
            painter.setOpacity(0.5);
        ImageStore::drawImage(painter, buttonRect(), buttonPressed ? _look.buttonPressedImage : _look.buttonImage);
        // Full opacity must return before the texts are drawn, or a disabled button would fade
        // them too.
        painter.setOpacity(1);
    }

    const int textRight = width - textRightMargin;
    const QColor label = ColorWithWindowsValues::lblColor();
    const QFont small = pixelFont(11);
    const QFontMetrics smallMetrics(small);
    // The right-hand texts are measured first and the left-hand ones get what remains. At width
    // 400 the right edge is 370; a priority 20 wide leaves 370 - 20 - 8 - 72 = 270 for the name,
    // which is shortened to fit.
    const int stateWidth = smallMetrics.horizontalAdvance(_look.stateLine);
    const int priorityWidth = smallMetrics.horizontalAdvance(_look.priority);

    painter.setFont(small);
    painter.setPen(label);
    painter.drawText(QRect(textRight - priorityWidth, 6, priorityWidth, 16), Qt::AlignRight | Qt::AlignVCenter,
                     _look.priority);
    painter.setPen(stateTextColor());
    painter.drawText(QRect(textRight - stateWidth, 24, stateWidth, 16), Qt::AlignRight | Qt::AlignVCenter,
                     _look.stateLine);

    const QFont name = pixelFont(13, true);
    painter.setFont(name);
    painter.setPen(Appearance::isDark() ? QColor(Qt::white) : QColor(Qt::black));
    const int nameWidth = std::max(0, textRight - priorityWidth - 8 - textX);
    painter.drawText(QRect(textX, 6, nameWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(name).elidedText(_look.fileName, Qt::ElideMiddle, nameWidth));

    painter.setFont(small);
    painter.setPen(label);
    const int sizeWidth = std::max(0, textRight - stateWidth - 8 - textX);
    painter.drawText(QRect(textX, 24, sizeWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     smallMetrics.elidedText(_look.sizeLine, Qt::ElideRight, sizeWidth));

    if (_look.barVisible) {
        // Clamping keeps a percentage outside 0 to 100 from drawing beyond the text area. At width
        // 400, 50 percent fills 149 of 298 px.
        const double fraction = std::clamp(_look.barValue, 0.0, 100.0) / 100.0;
        painter.fillRect(QRectF(textX, 42, (textRight - textX) * fraction, barHeight), _look.barColor);
    }
    painter.restore();
}

void RVTaskView::buttonClicked(RVTask& task)
{
    // A finished task has no start or stop, so the click reveals its file instead.
    if (_look.iconVisible) {
        editTaskAction();
        return;
    }
    if (!_look.buttonEnabled)
        return;
    const int state = task.stateValue();
    // The choice rests on the task's state at the click, not on the picture shown, which may be
    // older.
    const auto& control = state == Downloading || state == Queued ? _actions.stopTask : _actions.startTask;
    if (control)
        control(_uid);
    // Reads the state again after the callback, so the button can change without waiting for the
    // next update.
    changeTaskState(task);
}

void RVTaskView::editTaskAction() const
{
    if (_actions.revealFile)
        _actions.revealFile(_uid);
}

void RVTaskView::doubleClicked(RVTask& task) const
{
    // Unfinished tasks open for editing; only finished ones go on to the file.
    if (task.stateValue() != Finished) {
        if (_actions.editTask)
            _actions.editTask(_uid);
        return;
    }
    const QString path = qs(RecordPaths::expandTilde(task.targetFilePath().value_or("")));
    AlertRequest alert;
    alert.buttons = {Localized::text("OKButton")};
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        alert.messageText = Localized::text("msgFileNotFound");
        alert.informativeText = Localized::text("infoFileNotFound");
        AlertPresenter::shared().runModal(alert);
        return;
    }
    // A missing callback is treated like a failed opening and gives the same message.
    if (!_actions.openFile || !_actions.openFile(path)) {
        alert.messageText = Localized::textWithArguments("NoAppMessage", {QFileInfo(path).fileName()});
        AlertPresenter::shared().runModal(alert);
        return;
    }
    const Platform::Value sendUsage = Platform::UserDefaults::standardUserDefaults().objectForKey("SendQuenlo");
    // An absent setting counts as yes, so only a stored value that reads as false stops the event.
    // It is reached only after the file was opened.
    if (_actions.sendUsageEvent && (sendUsage.isAbsent() || sendUsage.toBool()))
        _actions.sendUsageEvent("OpenFileBy", "TaskManager");
}
