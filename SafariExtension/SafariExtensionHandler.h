#pragma once
// The extension's handler: turns a context-menu command and what the page script attached into one
// "openinkavoquon://" URL and hands it to Kavo, whose URL reader makes the tasks. Page messages and toolbar
// clicks are only logged.

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <string>

class UrlOpener;

class SafariExtensionHandler {
public:
    enum class Result { Opened, Refused, Failed };
    struct Outcome {
        Result result;
        // Why it was refused or failed; never quotes a value.
        std::string reason;
    };

    explicit SafariExtensionHandler(UrlOpener& opener);

    Outcome contextMenuItemSelectedWithCommand(const QString& command, const std::optional<QJsonObject>& userInfo);
    // Whether the command's menu item is hidden.
    static bool validateContextMenuItemWithCommand(const QString& command, const std::optional<QJsonObject>& userInfo);
    // Logs the message's name, its page without user information, query or fragment, and the keys of its user
    // information with every value masked.
    void messageReceivedWithName(const QString& name, const std::optional<QString>& page,
                                 const std::optional<QJsonObject>& userInfo);
    void toolbarItemClickedInWindow();

    // The URL a command opens, every value inserted as it came, the links' own cookies last when they came as
    // text; none when a required value is absent or not text.
    static std::optional<std::string> extensionURL(const QString& command, const QJsonObject& userInfo);

private:
    UrlOpener& _opener;
};
