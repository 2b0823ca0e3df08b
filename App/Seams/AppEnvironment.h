#pragma once
// The controller's outside world: the engine, the user's answers, the dialogs, the desktop's
// clipboard and keyboard, the keyring and the command line. Kavo's main gives the real ones; tests give fakes. Folders
// come from HOME and XDG.

#include "App/Seams/DialogSides.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {
class SecretStore;
}
class AlertSheetSide;
class DesktopSide;
class EngineOps;
class KeyboardSide;
class LocalClock;
class PasteboardSide;
class PreferencesSide;
class Prompt;
class TickSource;

struct AppEnvironment {
    std::shared_ptr<EngineOps> engine;
    std::shared_ptr<Prompt> prompt;
    DialogSides dialogs;
    // Where proxy passwords live.
    std::shared_ptr<Platform::SecretStore> keyring;
    // The command line after the program's name.
    std::vector<std::string> arguments;
    // Power, notifications, the launcher count and the companion programs' bus.
    std::shared_ptr<DesktopSide> desktop;
    // The completion countdown's timer.
    std::shared_ptr<TickSource> ticks;
    // The preferences window: a handle, like the dialogs'.
    PreferencesSide* preferences = nullptr;
    // The local time the speed limits and the schedule read.
    std::shared_ptr<LocalClock> clock;
    // The clipboard and the modifier keys.
    std::shared_ptr<PasteboardSide> pasteboard;
    std::shared_ptr<KeyboardSide> keyboard;
    // The alerts that do not block, over the main window.
    std::shared_ptr<AlertSheetSide> alertSheets;
};
