#pragma once
// A launched controller whose dialogs answer stored credentials and browser cookies as the test scripts them,
// and whose windows record what they were asked, with helpers to add a task and read it back.

#include "App/Seams/CredentialSide.h"
#include "App/Seams/FtpListSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "AppFixture.h"
#include "Model/Store/KavoTasker.h"
#include "TagTableRecorder.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AppTests {

class ScriptedDialogs : public CredentialSide, public NewTaskDialogSide, public FtpListSide {
public:
    // The stored credentials of every URL.
    Platform::Dictionary auth;
    // The cookie text all browsers together give, and what one browser gives, by name.
    std::optional<std::string> cookieOfAllBrowsers;
    std::map<std::string, std::string> cookieOfBrowser;
    // "auth <url>", "cookies <url>", "cookies of <browser> <url>", in order.
    std::vector<std::string> asked;

    Platform::Dictionary getAvailableAuth(const std::string& url) override
    {
        asked.push_back("auth " + url);
        return auth;
    }
    std::optional<std::string> getCookiesWithUrl(const std::string& url) override
    {
        asked.push_back("cookies " + url);
        return cookieOfAllBrowsers;
    }
    std::optional<std::string> getCookiesWithUrlWithBrowserName(const std::string& url,
                                                                const std::string& name) override
    {
        asked.push_back("cookies of " + name + " " + url);
        const auto found = cookieOfBrowser.find(name);
        return found == cookieOfBrowser.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    // ---- The edit dialog and the FTP file list ----
    bool dialogOpen = false;
    // The uids the dialog was opened on for editing.
    std::vector<uint32_t> edited;
    // The file list's answers in turn (none: cancelled); cancelled when the queue is empty.
    std::deque<std::optional<std::vector<bool>>> ftpTicks;
    // What each file list showed: its title and its entries.
    std::vector<std::pair<std::string, Platform::Array>> ftpLists;

    bool isOpenNewTaskWindow() const override { return dialogOpen; }
    void editTask(const RVTask::Ptr& task) override { edited.push_back(task->uidValue()); }
    std::optional<std::vector<bool>> chooseFtpFiles(const std::string& title, const Platform::Array& entries) override
    {
        ftpLists.emplace_back(title, entries);
        if (ftpTicks.empty())
            return std::nullopt;
        std::optional<std::vector<bool>> ticks = ftpTicks.front();
        ftpTicks.pop_front();
        return ticks;
    }
};

class RecordingWindows : public CommandedWindows, public TagTableRecorder {
public:
    std::vector<std::string> calls;

    void setStateFilterControl(int filter) override
    {
        calls.push_back("setStateFilterControl " + std::to_string(filter));
    }
    void showMainWindow() override { calls.push_back("showMainWindow"); }

protected:
    void tagTableReloaded() override { calls.push_back("reloadTagsTable"); }
};

class IntakeFixture : public AppFixture {
protected:
    // The controller ends before the dialogs it was given.
    ~IntakeFixture() override { endDelegate(); }
    IntakeFixture()
    {
        dialogs = DialogSides::of(*scriptedDialogs);
        windows = recordingWindows;
    }

    void SetUp() override
    {
        launch();
        std::filesystem::create_directories(folder);
        // Only what the tests do counts.
        engine->calls.clear();
        recordingWindows->calls.clear();
    }

    // The task the add gave, read back from the store; null when nothing was added.
    RVUrl::Ptr add(const Platform::Dictionary& params)
    {
        const std::optional<uint32_t> uid = addTask(params);
        return uid ? std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(*uid)) : nullptr;
    }

    size_t taskCount() const { return face().tasker()->allTask().size(); }

    std::shared_ptr<ScriptedDialogs> scriptedDialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingWindows> recordingWindows = std::make_shared<RecordingWindows>();
};

} // namespace AppTests
