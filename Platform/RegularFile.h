#pragma once
// Reading a file whose path others may have put anything at: only a regular file (a link to one is followed) is
// read, never a folder, a fifo or a device, and never more than a bound.
//
// Every file that comes from outside the program's own folders is read here, each with its bound:
//   Firefox's profiles.ini and installs.ini        UI/Intake/Browsers/FirefoxProfiles       1 MB
//   Chromium's "Local State"                       UI/Intake/Browsers/ChromiumProfiles     16 MB
//   a browser's cookie store and its "-wal"        UI/Intake/Browsers/CookieDatabaseCopy  256 MB (copied)
//   the schedule helper's file                     ScheduleHelper/HelperFile                1 MB
//   property lists (settings and their key files)  Platform/PropertyList, Platform/CipherKey 32 MB
//   a package's entries, opened or dropped         Model/Records/TaskWrapper                4 MB
//   the playlist downloads are added to            Platform/MediaLibrary                   16 MB
//   a browser's native-messaging manifest          App/Desktop/NativeHostManifests  the manifest's own size
//   a desktop entry given to the speed pane        UI/Preferences/SmartSpeedApps            1 MB

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

// The whole file; none, with the reason in `why`, when the path is missing, is no regular file, cannot be read or holds
// more than `maxBytes`. Opening never waits (a fifo with no writer is refused at once).
std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string* why);

// Copies the file, read as above, to `copy` (made new, private to the user); false, with the reason in `why`, when the
// file is refused or the copy cannot be written, and then no copy is left.
bool copyRegularFile(const std::filesystem::path& file, const std::filesystem::path& copy, size_t maxBytes,
                     std::string* why);

} // namespace Platform
