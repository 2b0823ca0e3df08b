#pragma once
// What the host takes from the extension. Each message is checked whole before anything acts on it: the
// values go into a URL as they stand, so a raw "&" or "=" would add keys of its own, and a link the application
// should never fetch (javascript:, data:, file:, relative) must not reach it.

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace HostInput {

// At most this many links in one message.
inline constexpr int maximumLinks = 10000;

// A context-menu command and what its page script attached.
struct Command {
    QString command;
    QJsonObject userInfo;
};
// A message from a page script.
struct PageMessage {
    QString name;
    std::optional<QString> page;
    std::optional<QJsonObject> userInfo;
};
struct ToolbarClick {};

using Message = std::variant<Command, PageMessage, ToolbarClick>;

// The message, or why it is refused. The reason never quotes a value.
std::variant<Message, std::string> parse(std::string_view body);

} // namespace HostInput
