#pragma once
// The browser-integration agent, a program of its own: whether it is installed or running, and the URL that
// starts it or hands it an argument.

#include <filesystem>
#include <optional>
#include <string>

class DesktopSide;

namespace KavoAgentHelper {

// The bus name a running agent owns.
inline constexpr const char* agentBusName = "com.tarvex.Kavo3.KavoAgent";

// The agent's place inside the application-files folder.
bool isExistAgent(const std::filesystem::path& applicationFiles);
// "kvag://?kavo=<our identifier>", with "&arg=<argument>" (percent-encoded) when one is given.
std::string agentURL(const std::optional<std::string>& argument);
// Whether the agent's name has an owner on the session bus, or on the bus at `busAddress` when one is given.
// False when there is no bus to ask.
bool isAgentLaunched(const std::string& busAddress = {});
// Opens the agent URL through the desktop, which starts the agent when needed; the result is not examined.
void runAgentWithArgument(DesktopSide& desktop, const std::optional<std::string>& argument);

} // namespace KavoAgentHelper
