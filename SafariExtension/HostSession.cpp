/*
 * Runs the conversation with the browser: read a message, parse it, let the handler act, write the
 * answer, repeat. A refused message is logged and answered like any other, and the loop goes on.
 * Only the end of input, a read fault or a failed write ends it.
 */
#include "SafariExtension/HostSession.h"

#include "SafariExtension/HostInput.h"
#include "SafariExtension/HostLog.h"
#include "SafariExtension/NativeMessages.h"
#include "SafariExtension/SafariExtensionHandler.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// The reason is left out when empty, so a success reads {"result":"opened"}.
std::string reply(const char* result, const std::string& reason = {})
{
    QJsonObject object{{"result", result}};
    if (!reason.empty())
        object.insert("reason", QString::fromStdString(reason));
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Hands the message to the handler's method for its kind and words the answer. Only commands have
// an outcome to report; page messages and clicks are answered "logged" whatever the handler does.
std::string act(SafariExtensionHandler& handler, const HostInput::Message& message)
{
    if (const auto* command = std::get_if<HostInput::Command>(&message)) {
        const SafariExtensionHandler::Outcome outcome =
            handler.contextMenuItemSelectedWithCommand(command->command, command->userInfo);
        switch (outcome.result) {
        case SafariExtensionHandler::Result::Opened:
            return reply("opened");
        case SafariExtensionHandler::Result::Refused:
            hostLog("refused " + command->command.toStdString() + ": " + outcome.reason);
            return reply("refused", outcome.reason);
        case SafariExtensionHandler::Result::Failed:
            hostLog("could not open " + command->command.toStdString() + ": " + outcome.reason);
            return reply("failed", outcome.reason);
        }
    }
    if (const auto* page = std::get_if<HostInput::PageMessage>(&message)) {
        handler.messageReceivedWithName(page->name, page->page, page->userInfo);
        return reply("logged");
    }
    // Message has three alternatives and the other two have returned, so this is a toolbar click.
    handler.toolbarItemClickedInWindow();
    return reply("logged");
}

} // namespace

int serveNativeMessages(int input, int output, SafariExtensionHandler& handler)
{
    for (;;) {
        // Both strings are made anew on each pass, so nothing of an earlier message remains in
        // them.
        std::string body;
        std::string why;
        switch (NativeMessages::readMessage(input, body, why)) {
        case NativeMessages::ReadResult::End:
            return 0;
        case NativeMessages::ReadResult::Fault:
            hostLog("bad input at the host: " + why);
            // No reply is written here: after a framing fault there is no whole message to answer,
            // and reading stops.
            return 1;
        case NativeMessages::ReadResult::Message:
            break;
        }
        const std::variant<HostInput::Message, std::string> parsed = HostInput::parse(body);
        std::string answer;
        // A refused message never reaches the handler, but it still gets its one reply, which
        // keeps replies in step with messages.
        if (const auto* refusal = std::get_if<std::string>(&parsed)) {
            hostLog("refused a message: " + *refusal);
            answer = reply("refused", *refusal);
        } else {
            answer = act(handler, std::get<HostInput::Message>(parsed));
        }
        // The handler has already acted by now, so a failed write loses only the answer; a URL it
        // opened stays opened.
        if (!NativeMessages::writeMessage(output, answer)) {
            hostLog("the browser closed the channel before the reply");
            return 1;
        }
    }
}
