#pragma once
// The global speed limit as the main window offers it: a button showing the current limit and the menu it pops
// up (unlimited, automatic, manual, and a submenu of fixed speeds with one custom value chosen in a small
// dialog). The modes and values live in user defaults; every change ends in the controller's
// `speedLimitChanged`. The upload submenu exists and stays hidden. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

class SpeedLimitMenu : public QObject {
    Q_OBJECT
public:
    // The tag of the items that stand for no fixed value.
    static constexpr int64_t noFixedValue = std::numeric_limits<int64_t>::max();
    // The fixed speeds offered, in kilobytes per second (1 KB = 1000 bytes).
    static constexpr int64_t speeds[] = {5, 10, 20, 75, 100, 250, 500, 750, 1000, 2000, 3000, 4000, 5000};

    enum class ItemKind { value, heading, custom, choose };

    struct Seams {
        // The controller's mode actions and its reaction to a change.
        std::function<void()> unlimSpeed;
        std::function<void()> limitSpeed;
        std::function<void()> autoSpeed;
        std::function<void()> speedLimitChanged;
        // Usage reports of a changed mode.
        std::function<void()> quenloSendDownLoadSpeedLimit;
        std::function<void()> quenloSendUpLoadSpeedLimit;
        // The custom value the user picks (0 download, 1 upload); 0 when cancelled. The dialog when unset.
        std::function<int64_t(int type)> chooseCustomSpeed;
    };

    explicit SpeedLimitMenu(Seams seams, QWidget* buttonParent = nullptr);
    ~SpeedLimitMenu() override;

    QToolButton* speedLimitButton() const { return _button; }
    QMenu* menuSpeedLimit() const { return _menu; }
    QAction* menuDownloadSpeed() const { return _download.item; }
    QAction* menuUploadSpeed() const { return _upload.item; }
    QAction* miSmartSpeed() const { return _miSmartSpeed; }
    QAction* miNoSpeedLimit() const { return _miNoSpeedLimit; }
    QAction* miManualSpeedLimit() const { return _miManualSpeedLimit; }
    static ItemKind kindOf(const QAction* item);
    static int64_t tagOf(const QAction* item);
    // The image the button shows: "speed1", "speed2" or "speed3".
    QString buttonImage() const { return _buttonImage; }

    // Checks the items of the stored state and titles the button; the stored state is no change to report.
    void loadSpeedControlState();
    // An item of the download or upload submenu chosen.
    void downloadSpeedLimitAction(QAction* item);
    void uploadSpeedLimitAction(QAction* item);
    void setUnlimSpeed();
    void unlimSpeed();
    void limitSpeed();
    void autoSpeed();
    void speedLimitButtonAction();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyButtonColors();
    // One of the twin submenus with its keys.
    struct Direction {
        int type;
        std::string_view modeKey, valueKey, customKey, customSetKey;
        QAction* item = nullptr;
        QMenu* submenu = nullptr;
    };

    void buildSubmenu(Direction& direction);
    void speedLimitAction(Direction& direction, QAction* item);
    void chooseSpeedAction(Direction& direction, QAction* item);
    void setSelectedSpeedLimit(Direction& direction, int64_t value);
    void changeSpeedLimit(Direction& direction, int64_t value);
    void selectStoredState(Direction& direction);
    void retitleCustomItems(Direction& direction);
    void speedLimitChanged();
    void updateSpeedLimitControl();

    Seams _seams;
    QToolButton* _button;
    QMenu* _menu;
    QAction* _miSmartSpeed;
    QAction* _miNoSpeedLimit;
    QAction* _miManualSpeedLimit;
    Direction _download{0, "SpeedLimitType", "BandLimitationValue", "CustomDownloadSpeed", "CustomDownloadSpeedSet"};
    Direction _upload{1, "SpeedUpLimitType", "SpeedUpLimitationValue", "CustomUploadSpeed", "CustomUploadSpeedSet"};
    QString _buttonImage = "speed1";
};
