#pragma once
// The built program Kavo as a person meets it: on an X screen of the test's own, with a desktop shell on a
// private session bus (a tray host and a global-menu registrar), in a scratch home, downloading from loopback
// nginx. The test acts only as a person does (keys, typing, clicks, the clipboard, the menus and the tray's menu
// over their bus protocol) and checks what the person would see: the menus, the windows shown, the files, and
// after quitting the store.

#include "DesktopPeers.h"
#include "KavoWindows.h"
#include "Person.h"
#include "app/ProgramFixture.h"

#include "Model/Records/RVUrl.h"
#include "UI/Controls/Localized.h"
#include "support/NginxPeer.h"
#include "support/PrivateBus.h"

#include <map>

namespace Journey {

// A task as the store keeps it, by its address.
struct StoredTask {
    uint32_t uid = 0;
    int state = 0;
    std::string name;
    uint32_t speedLimit = 0;

    bool operator==(const StoredTask&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredTask& task)
{
    return out << "{uid " << task.uid << ", state " << task.state << ", " << task.name << ", limit " << task.speedLimit
               << "}";
}

class JourneyFixture : public AppTests::ProgramFixture {
protected:
    // The main window's layout, from its top-left corner: the address field centred in the 37-pixel title bar,
    // the close button at its left, the task rows (50 pixels each) under the 30-pixel tool row, right of the
    // 180-pixel tag panel. A global-menu desktop takes the menu bar out of the window.
    static constexpr int titleBarMiddle = 18;
    static constexpr int closeButtonX = 20;
    static constexpr int firstRowTop = 37 + 30;
    static constexpr int rowHeight = 50;
    static constexpr int rowX = 180 + 120;
    static constexpr auto downloadLimit = std::chrono::seconds(60);

    JourneyFixture()
    {
        setenv("DISPLAY", display.display().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        defaults().synchronize();
    }
    ~JourneyFixture() override
    {
        // The program goes before its desktop.
        kavo.reset();
        if (HasFailure())
            std::cerr << "Kavo's log:\n" << TestSupport::ReadFileBytes(logFile().string());
    }

    static QString text(const char* key) { return Localized::text(key); }

    // Starts Kavo and waits until its main window shows and the shell has its menu bar and tray icon.
    void start()
    {
        kavo = std::make_unique<AppTests::KavoProcess>(std::vector<std::string>{}, "xcb");
        waitUntilLaunched(++launches);
        ASSERT_TRUE(waitFor([&] { return mainWindow() && peers.menuBar() && peers.trayMenu(); }, downloadLimit))
            << "the main window, its menu bar or the tray icon never showed";
    }
    // Ends Kavo as `quit` does and expects it gone with status 0.
    void expectQuitBy(const std::function<void()>& quit)
    {
        quit();
        EXPECT_EQ(kavo->wait(std::chrono::seconds(60)), std::optional<int>(0));
        kavo.reset();
    }

    std::optional<ScreenWindow> mainWindow() const { return mainWindowAmong(person.shownWindows(kavo->pid())); }
    size_t shownWindowCount() const { return person.shownWindows(kavo->pid()).size(); }
    // The program's window beside the main window (a dialog over it), once one shows.
    std::optional<ScreenWindow> otherWindow() const
    {
        const std::optional<ScreenWindow> main = mainWindow();
        std::optional<ScreenWindow> other;
        waitFor(
            [&] {
                for (const ScreenWindow& shown : person.shownWindows(kavo->pid()))
                    if (!main || shown.id != main->id)
                        other = shown;
                return other.has_value();
            },
            std::chrono::seconds(10));
        return other;
    }
    // OK is Apply when the dialog edits.
    void clickDialogOk(const ScreenWindow& dialog) { clickNewDialogOk(person, dialog); }
    void clickDialogCancel(const ScreenWindow& dialog) { clickNewDialogCancel(person, dialog); }

    BusMenu menuBar() { return peers.menuBar().value(); }
    BusMenu trayMenu() { return peers.trayMenu().value(); }
    // Clicks the item of the menu bar on that path of string keys.
    bool clickMenu(std::initializer_list<const char*> keys) { return menuBar().click(labels(keys)); }
    static QStringList labels(std::initializer_list<const char*> keys)
    {
        QStringList list;
        for (const char* key : keys)
            list << text(key);
        return list;
    }

    // Clicks the address field, types the address and presses Return.
    void addByTyping(const std::string& url)
    {
        const std::optional<ScreenWindow> window = mainWindow();
        ASSERT_TRUE(window);
        person.click(*window, window->width / 2, titleBarMiddle);
        person.type(url);
        person.key("Return");
    }
    void clickRow(int row)
    {
        const std::optional<ScreenWindow> window = mainWindow();
        ASSERT_TRUE(window);
        person.click(*window, rowX, firstRowTop + rowHeight * row + rowHeight / 2);
    }
    // Clicks the rows from the top until the Transfers menu offers `key` ("menuTaskStop" for a running task):
    // the row whose task is in that state; false when no row of `rows` is.
    bool selectRowOffering(const char* key, int rows)
    {
        for (int row = 0; row < rows; ++row) {
            clickRow(row);
            if (offers({"menuTransfers", key}))
                return true;
        }
        return false;
    }
    // Whether the menu bar's item on that path of keys shows and can be chosen.
    bool offers(std::initializer_list<const char*> keys)
    {
        const std::optional<UiTest::MenuEntry> item = menuBar().item(labels(keys));
        return item && item->properties.value(QStringLiteral("enabled"), true).toBool() &&
               item->properties.value(QStringLiteral("visible"), true).toBool();
    }

    // Waits until Downloads holds the file whole, as the peer serves it.
    ::testing::AssertionResult downloaded(const std::string& name, const std::string& bytes) const
    {
        std::string found;
        const bool whole = waitFor(
            [&] {
                const std::optional<std::filesystem::path> path = findInDownloads(name);
                if (!path)
                    return false;
                try {
                    found = TestSupport::ReadFileBytes(path->string());
                } catch (const std::runtime_error&) {
                    return false;
                }
                return found == bytes;
            },
            downloadLimit);
        if (whole)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << ": " << found.size() << " of " << bytes.size() << " bytes";
    }

    // The tasks of the store, by address; read while Kavo is not running.
    std::map<std::string, StoredTask> storedTasks() const
    {
        std::string error;
        auto context =
            Platform::ObjectContext::open(storeFile(), KavoModel::model(), Platform::StoreOptions::standard(), &error);
        EXPECT_TRUE(context) << error;
        std::map<std::string, StoredTask> tasks;
        if (context)
            for (const auto& task : context->fetch<RVTask>(RVTask::entityName))
                if (auto url = std::dynamic_pointer_cast<RVUrl>(task))
                    tasks[url->urlValue()] = {task->uidValue(), task->stateValue(), task->targetFileName(),
                                              task->speedLimitValue()};
        return tasks;
    }

    UiTest::PrivateDisplay display{"1280x800x24"};
    TestSupport::PrivateBus bus{"kavo-journey"};
    DesktopPeers peers{bus.address()};
    Person person{display.display()};
    std::unique_ptr<AppTests::KavoProcess> kavo;
    size_t launches = 0;
};

} // namespace Journey
