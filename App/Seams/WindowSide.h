#pragma once
// What the controller asks of its windows (main window, task list, tag table, compact and log windows). Rows and
// commands are not pushed through here: the windows follow the application's signals. Until the windows exist
// every question gets its empty answer: nothing shows, and the tag table reports no selection.

#include "App/Seams/Prompt.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Main thread only.
class WindowSide {
public:
    virtual ~WindowSide() = default;

    // Selects the rows of the tag manager's selected tags; false when none is selected (the caller then
    // applies the list filter itself).
    virtual bool reloadTagsTable() { return false; }
    virtual bool isMainWindowKey() const { return false; }

    virtual bool isCompactView() const { return false; }

    // The log window: whether it is open and the task it shows.
    virtual bool isLogWindowShowed() const { return false; }
    virtual uint32_t logWindowUid() const { return 0; }

    // -- Task control --
    // The folder the user chooses for a task to move to (a folder chooser over the main window, which may
    // create folders); none when the user cancels.
    virtual std::optional<std::filesystem::path> chooseFolderForTask(uint32_t uid)
    {
        (void)uid;
        return std::nullopt;
    }

    // -- URL arrival and lists --
    // The general pasteboard's URL and plain text, none when it has none.
    virtual std::optional<std::string> pasteboardUrl() const { return std::nullopt; }
    virtual std::optional<std::string> pasteboardText() const { return std::nullopt; }
    // Whether the Option (Alt) key is held in the current event.
    virtual bool isOptionKeyHeld() const { return false; }
    // The dialog's window becomes the main window's modal child.
    virtual void setModalWnd() {}
    // The main window loses its modal child.
    virtual void releaseModalWnd() {}
    // The main window's modal child, when it has one, comes to the front.
    virtual void orderFrontModalWnd() {}

    // -- completion actions and companions --
    // An alert that does not block: it shows until the controller drops it (which closes it) or the user
    // presses a button, which calls `ended` with the button's code as its last act. Its message text comes
    // formatted and changes while it shows. Until the windows exist it shows nothing and ends only when
    // dropped.
    class AlertSheet {
    public:
        virtual ~AlertSheet() = default;
        virtual void setMessageText(const std::string& text) { (void)text; }
    };
    virtual std::unique_ptr<AlertSheet> beginSheet(const PromptRequest& request, std::function<void(int code)> ended)
    {
        (void)request, (void)ended;
        return std::make_unique<AlertSheet>();
    }

    // -- Tags, filters and search --
    // The tag table's selected tags in row order, which the window also makes the tag manager's selection.
    virtual std::vector<RVTag::Ptr> getSelectegTags() { return {}; }
    // Deselects every row of the tag table.
    virtual void deselectTags() {}
    // Whether a notification's sender is one of the tag table's views.
    virtual bool isTagView(const void* object) const
    {
        (void)object;
        return false;
    }
};
