#pragma once
// The one way from a file name given from outside (typed by the user, sent by an extension or a script, named
// by a server's redirect or Content-Disposition) to the name a task stores and the path it writes. Main thread;
// pathInFolder on any.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class KavoTasker;

namespace TaskNames {

// The stored form of the name: its last component only, percent escapes decoded, control characters replaced,
// cut at whole UTF-8 characters so that a numbered form of it and its ".kavo" package still fit the 255 bytes
// of a file name, then made free among the other tasks and the items of the folder. `fallback` ("index.html",
// "noname") stands in when nothing usable is left of the name ("", "/", "..", "%252F.."); none when neither
// gives one.
std::optional<std::string> storedFileName(KavoTasker& tasker, std::optional<std::string_view> name,
                                          std::string_view folder, uint32_t uid, std::string_view fallback = {});

// As storedFileName, without looking at the folder: free among the tasks and of the names isPlanned holds. For
// a name whose file the caller looks for itself, off the main thread.
std::optional<std::string> plannedFileName(KavoTasker& tasker, std::optional<std::string_view> name,
                                           std::string_view fallback,
                                           const std::function<bool(const std::string&)>& isPlanned);

// folder/name with "~" expanded, only when it stays inside the folder (no "..", no link that leads out).
std::optional<std::filesystem::path> pathInFolder(std::string_view folder, std::string_view name);

} // namespace TaskNames
