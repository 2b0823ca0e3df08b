/*
 * Keeps the speed limit's modes and values in user defaults and mirrors them in a button and a
 * menu. A chosen speed runs through speedLimitAction, which stores the custom flag, checks the
 * matching item, stores value and mode, refreshes the button and tells the controller. The mode
 * items at the top only clear flags where needed and hand over to the controller. The title is
 * worked out from the defaults, so loadSpeedControlState has to run to show a state stored
 * elsewhere.
 */
#include "UI/MainWindow/SpeedMenu/SpeedLimitMenu.h"

#include "Model/Helpers/StringFormSize.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/SpeedMenu/CustomSpeedSheet.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace {

// These numbers are what the defaults hold under the mode keys, so changing them gives stored
// settings another meaning.
enum Mode : int64_t { unlimited = 0, manual = 1, automatic = 2 };
constexpr char kindProperty[] = "speedItemKind";
constexpr char tagProperty[] = "speedItemTag";

Platform::UserDefaults& defaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// The text of a speed in kilobytes per second; decimals only where asked.
QString speedText(int64_t kilobytes, bool showDecimal)
{
    return QString::fromStdString(StringFormSize::stringFromSpeedDec(kilobytes * 1000, showDecimal));
}

// Kind and tag travel with the action as properties, for kindOf and tagOf to read back. Only value
// and custom items can carry a check mark; a heading is disabled and so cannot be chosen.
QAction* addItem(QMenu* menu, const QString& title, SpeedLimitMenu::ItemKind kind, int64_t tag)
{
    QAction* item = menu->addAction(title);
    item->setProperty(kindProperty, int(kind));
    item->setProperty(tagProperty, qint64(tag));
    item->setCheckable(kind == SpeedLimitMenu::ItemKind::value || kind == SpeedLimitMenu::ItemKind::custom);
    item->setEnabled(kind != SpeedLimitMenu::ItemKind::heading);
    return item;
}

} // namespace

SpeedLimitMenu::SpeedLimitMenu(Seams seams, QWidget* buttonParent)
    : _seams(std::move(seams)), _button(new QToolButton(buttonParent)), _menu(new QMenu(buttonParent))
{
    _button->setObjectName("speedLimitButton");
    _button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _button->setAutoRaise(true);
    connect(_button, &QToolButton::clicked, this, [this] { speedLimitButtonAction(); });
    // Its text colours derive from the look: taken again at every change of it.
    _button->installEventFilter(this);

    _miNoSpeedLimit = _menu->addAction(Localized::text("menuTransfersSpeedlimitNone"), this, [this] { unlimSpeed(); });
    _miManualSpeedLimit =
        _menu->addAction(Localized::text("menuTransfersSpeedlimitManual"), this, [this] { limitSpeed(); });
    _miSmartSpeed = _menu->addAction(Localized::text("menuTransfersSpeedlimitSmart"), this, [this] { autoSpeed(); });
    for (QAction* mode : {_miNoSpeedLimit, _miManualSpeedLimit, _miSmartSpeed})
        mode->setCheckable(true);
    _menu->addSeparator();
    buildSubmenu(_download);
    buildSubmenu(_upload);
    _upload.item->setVisible(false);
}

SpeedLimitMenu::~SpeedLimitMenu()
{
    // The menu and the button are ours, in a window or not: the window may stay after them.
    delete _menu;
    delete _button;
}

void SpeedLimitMenu::buildSubmenu(Direction& direction)
{
    direction.submenu = new QMenu(_menu);
    direction.item = direction.submenu->menuAction();
    direction.item->setText(Localized::text(direction.type == 0 ? "menuDownloadSpeed" : "menuUploadSpeed"));
    _menu->addAction(direction.item);

    QMenu* menu = direction.submenu;
    addItem(menu, Localized::text("menuSpeedUnlim"), ItemKind::value, 0);
    // Tag 1 stands for automatic. The item is hidden but must exist: without it, selecting 1 would
    // find no match and fall through to the custom item, setting the custom flag.
    addItem(menu, Localized::text("menuSpeedAuto"), ItemKind::value, 1)->setVisible(false);
    for (int64_t speed : speeds)
        addItem(menu, speedText(speed, false), ItemKind::value, speed);
    menu->addSeparator();
    addItem(menu, Localized::text("miCustom"), ItemKind::heading, noFixedValue);
    const int64_t custom = CustomSpeedSheet::storedCustomSpeed(CustomSpeedSheet::Type(direction.type));
    addItem(menu, speedText(custom, custom > 1000), ItemKind::custom, noFixedValue);
    addItem(menu, Localized::text("miChoose"), ItemKind::choose, noFixedValue);

    // The lambda keeps a reference to `direction`, so it has to be one of the object's own members
    // and not a temporary.
    connect(menu, &QMenu::triggered, this, [this, &direction](QAction* item) {
        if (kindOf(item) == ItemKind::choose)
            chooseSpeedAction(direction, item);
        else if (kindOf(item) != ItemKind::heading)
            speedLimitAction(direction, item);
    });
}

SpeedLimitMenu::ItemKind SpeedLimitMenu::kindOf(const QAction* item)
{
    return ItemKind(item->property(kindProperty).toInt());
}

int64_t SpeedLimitMenu::tagOf(const QAction* item)
{
    return item->property(tagProperty).toLongLong();
}

void SpeedLimitMenu::downloadSpeedLimitAction(QAction* item)
{
    speedLimitAction(_download, item);
}

void SpeedLimitMenu::uploadSpeedLimitAction(QAction* item)
{
    speedLimitAction(_upload, item);
}

// The custom flag is written before the rest because setSelectedSpeedLimit and changeSpeedLimit
// both read it. Choosing 500 clears the flag, checks the 500 item, and stores 500 and the manual
// mode.
void SpeedLimitMenu::speedLimitAction(Direction& direction, QAction* item)
{
    int64_t value = tagOf(item);
    // Kept to compare at the end: going from 500 to 750 stays manual and sends no usage report,
    // going from unlimited to 500 does.
    const int64_t mode = defaults().integerForKey(direction.modeKey);
    const ItemKind kind = kindOf(item);
    if (kind == ItemKind::custom || kind == ItemKind::choose) {
        if (defaults().objectForKey(direction.customKey).isAbsent())
            defaults().setObject(CustomSpeedSheet::defaultValue, direction.customKey);
        value = defaults().integerForKey(direction.customKey);
        defaults().setObject(true, direction.customSetKey);
    } else {
        defaults().setObject(false, direction.customSetKey);
    }

    // Only the download side has an unlimited shortcut; upload stores every value, 0 included.
    if (direction.type == 0 && tagOf(item) < 1) {
        // The custom and choose items carry the largest int64 as tag, so of this menu's items only
        // the unlimited one gets here; it lifts both directions.
        setUnlimSpeed();
    } else {
        setSelectedSpeedLimit(direction, value);
        changeSpeedLimit(direction, value);
    }

    if (defaults().integerForKey(direction.modeKey) != mode) {
        const std::function<void()>& report =
            direction.type == 0 ? _seams.quenloSendDownLoadSpeedLimit : _seams.quenloSendUpLoadSpeedLimit;
        if (report)
            report();
    }
}

// 0 and 1 are modes rather than speeds and leave the stored speed as it was; from 2 up the value
// is stored as manual. The custom flag overrides this: a custom speed of 1 first maps to
// automatic, then is stored as 1 with the manual mode.
void SpeedLimitMenu::changeSpeedLimit(Direction& direction, int64_t value)
{
    int64_t mode = manual;
    if (value >= 2)
        defaults().setObject(value, direction.valueKey);
    else if (value == 1)
        mode = automatic;
    else if (value == 0)
        mode = unlimited;
    if (defaults().boolForKey(direction.customSetKey)) {
        defaults().setObject(value, direction.valueKey);
        mode = manual;
    }
    defaults().setObject(mode, direction.modeKey);
    speedLimitChanged();
}

// Checks one item and unchecks the others. With the custom flag set, the custom item wins even
// when a fixed item has the same speed. Without it, 250 checks the 250 item, while 300 matches
// nothing and ends at the custom item with the flag stored.
void SpeedLimitMenu::setSelectedSpeedLimit(Direction& direction, int64_t value)
{
    const bool custom = defaults().boolForKey(direction.customSetKey) || value == noFixedValue;
    bool anyOn = false;
    for (QAction* item : direction.submenu->actions()) {
        // Also skips the separator, whose missing kind property would read as 0, the same as
        // ItemKind::value.
        if (!item->isCheckable())
            continue;
        const bool on =
            custom ? kindOf(item) == ItemKind::custom : kindOf(item) != ItemKind::heading && tagOf(item) == value;
        item->setChecked(on);
        anyOn = anyOn || on;
    }
    if (anyOn)
        return;
    // A value not in the list shows as the custom choice.
    for (QAction* item : direction.submenu->actions()) {
        if (kindOf(item) == ItemKind::custom) {
            item->setChecked(true);
            defaults().setObject(true, direction.customSetKey);
            return;
        }
    }
}

void SpeedLimitMenu::chooseSpeedAction(Direction& direction, QAction* item)
{
    const int64_t value =
        _seams.chooseCustomSpeed
            ? _seams.chooseCustomSpeed(direction.type)
            : CustomSpeedSheet::chooseCustomSpeedForType(CustomSpeedSheet::Type(direction.type), _button->window());
    if (value == 0)
        return;
    // Stored first, since speedLimitAction reads the speed back from this key and not from the
    // item. Picking 300 leaves 300 under both the custom and the value key, in manual mode.
    defaults().setObject(value, direction.customKey);
    speedLimitAction(direction, item);
    retitleCustomItems(direction);
}

void SpeedLimitMenu::retitleCustomItems(Direction& direction)
{
    const int64_t custom = CustomSpeedSheet::storedCustomSpeed(CustomSpeedSheet::Type(direction.type));
    for (QAction* item : direction.submenu->actions())
        if (kindOf(item) == ItemKind::custom)
            item->setText(speedText(custom, custom > 1000));
}

void SpeedLimitMenu::selectStoredState(Direction& direction)
{
    switch (defaults().integerForKey(direction.modeKey)) {
    case unlimited:
        setSelectedSpeedLimit(direction, 0);
        break;
    case automatic:
        setSelectedSpeedLimit(direction, 1);
        break;
    case manual: {
        const int64_t value = defaults().integerForKey(direction.valueKey);
        // Values up to 4 lie below the smallest fixed speed, 5, and are sent to the custom item; 0
        // or 1 passed on as they are could check unlimited or automatic.
        setSelectedSpeedLimit(direction, value <= 4 ? noFixedValue : value);
        break;
    }
    default:
        break;
    }
}

void SpeedLimitMenu::loadSpeedControlState()
{
    selectStoredState(_download);
    selectStoredState(_upload);
    updateSpeedLimitControl();
}

void SpeedLimitMenu::setUnlimSpeed()
{
    defaults().setObject(int64_t(unlimited), _download.modeKey);
    defaults().setObject(int64_t(unlimited), _upload.modeKey);
    setSelectedSpeedLimit(_download, 0);
    setSelectedSpeedLimit(_upload, 0);
    speedLimitChanged();
}

// Only drops the custom flags; the modes are not written here but left to the controller's action.
void SpeedLimitMenu::unlimSpeed()
{
    defaults().setObject(false, _download.customSetKey);
    defaults().setObject(false, _upload.customSetKey);
    if (_seams.unlimSpeed)
        _seams.unlimSpeed();
}

// Keeps the custom flags, unlike the other two mode actions, so a custom speed stays the custom
// choice.
void SpeedLimitMenu::limitSpeed()
{
    if (_seams.limitSpeed)
        _seams.limitSpeed();
}

void SpeedLimitMenu::autoSpeed()
{
    defaults().setObject(false, _download.customSetKey);
    defaults().setObject(false, _upload.customSetKey);
    if (_seams.autoSpeed)
        _seams.autoSpeed();
}

void SpeedLimitMenu::speedLimitButtonAction()
{
    _menu->popup(_button->mapToGlobal(QPoint(0, _button->height())));
}

// Runs after the defaults are written: the button reads them, and the controller is told last.
void SpeedLimitMenu::speedLimitChanged()
{
    updateSpeedLimitControl();
    if (_seams.speedLimitChanged)
        _seams.speedLimitChanged();
}

// Both automatic gives speed3, both unlimited speed1 and every other pair speed2. With download
// unlimited and upload manual the button shows speed2 with the unlimited text.
void SpeedLimitMenu::updateSpeedLimitControl()
{
    _button->setToolTip(Localized::text("toolTipSpeedLimitControp"));
    const int64_t downloadMode = defaults().integerForKey(_download.modeKey);
    const int64_t uploadMode = defaults().integerForKey(_upload.modeKey);
    QString title;
    _buttonImage = "speed1";
    if (downloadMode == automatic && uploadMode == automatic) {
        title = Localized::text("lblSmartSpeedControlSSL");
        _buttonImage = "speed3";
    } else if (downloadMode != unlimited || uploadMode != unlimited) {
        // The upload mode only decides the branch; the text is the download side's.
        QString limit;
        if (downloadMode == unlimited) {
            limit = Localized::text("lblSmartSpeedControlUnlim");
        } else if (downloadMode == manual) {
            const int64_t value = defaults().integerForKey(_download.valueKey);
            limit = speedText(value, value > 1000);
        } else if (downloadMode == automatic) {
            limit = Localized::text("lblSmartSpeedControlAuto");
        }
        title = Localized::textWithArguments("lblSmartSpeedControlDL", {limit});
        _buttonImage = "speed2";
    } else {
        title = Localized::text("menuSpeedUnlim");
    }
    // The image name doubles as the result of the branches above, so exactly one mode item ends up
    // checked.
    _miSmartSpeed->setChecked(_buttonImage == "speed3");
    _miManualSpeedLimit->setChecked(_buttonImage == "speed2");
    _miNoSpeedLimit->setChecked(_buttonImage == "speed1");

    _button->setText(title);
    _button->setIcon(QIcon(ImageStore::named(_buttonImage)));
    applyButtonColors();
    _button->adjustSize();
}

void SpeedLimitMenu::applyButtonColors()
{
    // The same colours again change nothing, so the change this makes ends here.
    QPalette palette = _button->palette();
    // Starts from WindowText, which is not changed here; ButtonText is what gets overwritten.
    // Disabled text is the same colour at about half opacity (128 of 255).
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    QColor secondary = text;
    secondary.setAlpha(128);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
    _button->setPalette(palette);
}

bool SpeedLimitMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _button && event->type() == QEvent::PaletteChange)
        applyButtonColors();
    // False lets the button handle the event itself too.
    return false;
}
