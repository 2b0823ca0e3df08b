// What any extension may send the browser extension's host: a command the host takes always builds Kavo's URL,
// and that URL's query holds exactly the command's keys, each once, so no value adds a key of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SafariExtension/HostInput.h"
#include "SafariExtension/SafariExtensionHandler.h"

namespace {

std::vector<std::string> expectedKeys(const QString& command) {
  if (command == "downloadWithKavo") return {"url", "browser", "referrer", "cookie"};
  if (command == "downloadSelectedWithKavo" || command == "downloadAllWithKavo")
    return {"urlsCount", "urls", "browser", "referrer", "cookie"};
  return {"browser", "referrer", "cookie"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = HostInput::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto* message = std::get_if<HostInput::Message>(&parsed);
  const auto* command = message ? std::get_if<HostInput::Command>(message) : nullptr;
  if (!command) return 0;
  const std::optional<std::string> url = SafariExtensionHandler::extensionURL(command->command, command->userInfo);
  if (!url) __builtin_trap();
  const std::string prefix = "openinkavoquon://" + command->command.toStdString();
  if (url->compare(0, prefix.size(), prefix) != 0) __builtin_trap();
  std::string_view query = std::string_view(*url).substr(prefix.size());
  if (!query.empty() && (query.front() == '?' || query.front() == '&')) query.remove_prefix(1);
  std::vector<std::string> keys;
  while (true) {
    const size_t end = query.find('&');
    const std::string_view element = query.substr(0, end);
    const size_t equals = element.find('=');
    if (equals == std::string_view::npos || element.find('=', equals + 1) != std::string_view::npos) __builtin_trap();
    keys.emplace_back(element.substr(0, equals));
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  if (keys != expectedKeys(command->command)) __builtin_trap();
  return 0;
}
