#pragma once
// The browser-integration agent, a program of its own: whether it is installed, and the URL that starts it
// or hands it an argument.

#include <filesystem>
#include <optional>
#include <string>

namespace KavoAgentHelper {

// The agent's place inside the application-files folder.
bool isExistAgent(const std::filesystem::path& applicationFiles);
// "kvag://?kavo=<our identifier>", with "&arg=<argument>" (percent-encoded) when one is given.
std::string agentURL(const std::optional<std::string>& argument);

} // namespace KavoAgentHelper
