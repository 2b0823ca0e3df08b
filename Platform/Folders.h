#pragma once
// The user's folders this program works in, after the XDG base-directory rules.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Folders {

// The bundle identifiers that name our files and folders.
inline constexpr std::string_view applicationIdentifier = "com.tarvex.Kavo3";
inline constexpr std::string_view helperIdentifier = "com.tarvex.Kavo3.KavoScheduleHelper";

std::filesystem::path home();
// $XDG_CONFIG_HOME, else ~/.config (a relative value in the variable is ignored, as XDG says).
std::filesystem::path configHome();
// The user's application support folder: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path applicationSupport();
// Our own files below it: "Tarvex Software/Kavo3".
std::filesystem::path applicationFiles();
// $XDG_STATE_HOME (else ~/.local/state) + "Tarvex Software/Logs".
std::filesystem::path logs();
// Shared by the application and its schedule helper: $XDG_CONFIG_HOME/com.tarvex.Kavo3.group.
std::filesystem::path groupContainer();
// The XDG Downloads folder, else ~/Downloads.
std::filesystem::path downloads();
// The XDG Music folder, else ~/Music.
std::filesystem::path music();

// Moves the item to the freedesktop Trash. False with `error` set when it could not.
bool moveToTrash(const std::filesystem::path& path, std::string* error = nullptr);

// folder + name, only when the result stays inside the folder. The name is relative and may hold
// subfolders ("sub/name"); it is refused when empty, absolute, holding NUL, or when any component is "..".
// Symbolic links are followed, dangling ones too: a link (in a subfolder or as the last component)
// that leads outside the folder is refused, as is a link loop. Nothing when refused. In a burst (BurstScope) the
// links of each path are read once.
std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& folder, std::string_view name);

} // namespace Platform::Folders
