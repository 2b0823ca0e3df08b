#pragma once
// What the controller asks of the intake dialogs, the browser helper and the media library. Until they exist
// there are no stored credentials, no browser cookies and no open dialog, and every choice is cancelled.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <optional>
#include <string>
#include <vector>

// Main thread only.
class DialogSide {
public:
    virtual ~DialogSide() = default;

    // "StoredPassAuth" {"srvr", "acct", "pass"} and "StoredCookieAuth" {"uid", "cookie"}, each only when stored.
    virtual Platform::Dictionary getAvailableAuth(const std::string& url)
    {
        (void)url;
        return {};
    }
    // The browsers' cookie text for the URL ("name=value; ..."), none when no browser has one.
    virtual std::optional<std::string> getCookiesWithUrl(const std::string& url)
    {
        (void)url;
        return std::nullopt;
    }
    virtual std::optional<std::string> getCookiesWithUrlWithBrowserName(const std::string& url, const std::string& name)
    {
        (void)url, (void)name;
        return std::nullopt;
    }
    // Builds the table of installed browsers.
    virtual void initBrowsers() {}
    virtual std::vector<std::string> fullPathForBrowsers() { return {}; }
    virtual bool isOpenNewTaskWindow() const { return false; }

    // ---- Edit, completion and folder downloads ----
    // Fills the new/edit dialog from the task, for editing.
    virtual void editTask(const RVTask::Ptr& task) { (void)task; }
    // The FTP file list: the user ticks the files of a folder to fetch, every entry ticked at first. `title` is
    // the folder's address; each entry holds "filename", "size" and "date". The ticks in list order, or none
    // when the user cancelled.
    virtual std::optional<std::vector<bool>> chooseFtpFiles(const std::string& title, const Platform::Array& entries)
    {
        (void)title, (void)entries;
        return std::nullopt;
    }
    // A finished task with a media-library tag joins that tag's playlist.
    virtual void addTaskToMediaLibrary(const RVTask::Ptr& task) { (void)task; }
};
