/*
 * Looks for the agent's bundle on disk and builds the URL that reaches it; neither function starts
 * anything.
 */
#include "App/Seams/KavoAgentHelper.h"

#include <QtCore/QByteArray>

#include <system_error>

namespace KavoAgentHelper {

namespace {

constexpr const char* bundleIdentifier = "com.tarvex.Kavo3";
constexpr const char* agentName = "KavoAgent.app";

} // namespace

bool isExistAgent(const std::filesystem::path& applicationFiles)
{
    // Given an error code, the check does not throw: a folder that cannot be read counts as not
    // installed.
    std::error_code error;
    return std::filesystem::exists(applicationFiles / agentName, error);
}

std::string agentURL(const std::optional<std::string>& argument)
{
    std::string url = std::string("kvag://?kavo=") + bundleIdentifier;
    // Encoded so that "a&b" travels as "a%26b" and stays one parameter; an empty argument still
    // adds "&arg=".
    if (argument)
        url += "&arg=" + QByteArray::fromStdString(*argument).toPercentEncoding().toStdString();
    return url;
}

} // namespace KavoAgentHelper
