/*
 * Builds the text of FTP commands, for the wire and for the log, without keeping any state.
 */
#include "RavlinCore/FtpCommand.h"

namespace Threads {

std::optional<std::string> FtpCommandLine(std::string_view command, std::string_view argument) {
  // The explicit length 3 keeps the NUL among the characters searched for.
  if (argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;
  std::string line(command);
  if (!argument.empty()) {
    line += ' ';
    line += argument;
  }
  line += "\r\n";
  return line;
}

std::string MaskedFtpCommand(std::string_view command, std::string_view argument) {
  return std::string(command) + " " + std::string(argument.size(), '*');
}

}  // namespace Threads
