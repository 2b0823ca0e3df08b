#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Threads {

// "COMMAND argument\r\n", or nothing when the argument holds CR, LF or NUL: such a value would end the
// command early and smuggle in a command of its own.
std::optional<std::string> FtpCommandLine(std::string_view command, std::string_view argument = {});

// The log text of a command whose argument is secret: the command, a space and one "*" per byte.
std::string MaskedFtpCommand(std::string_view command, std::string_view argument);

}  // namespace Threads
