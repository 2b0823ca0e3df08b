#pragma once
// The program's log file: standard error and standard output are appended to it.

#include <filesystem>
#include <string>

namespace LogFile {

// $XDG_STATE_HOME/Tarvex Software/Logs/Kavo.log
std::filesystem::path logFilePath();

// Appends standard error, then standard output, to the file (made with its folders; a new file is readable
// by the owner only). False, with `error` set and both streams untouched, when the file cannot be opened.
bool initLogger(const std::filesystem::path& file, std::string* error = nullptr);

} // namespace LogFile
