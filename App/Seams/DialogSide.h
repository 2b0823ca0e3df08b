#pragma once
// What the controller asks of the intake dialogs, the browser helper and the media library. Until they exist
// there are no stored credentials, no browser cookies and no open dialog, and every choice is cancelled.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <functional>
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

    // -- URL arrival and lists --
    // The new/edit dialog: its URL text ("" when it has none), and the steps that prepare and show it.
    virtual std::string getUrl() const { return {}; }
    virtual void bringNewTaskWindowToFront() {}
    virtual void initParameters() {}
    virtual void setCaption() {}
    virtual void setCaller(const std::string& sender) { (void)sender; }
    // 0 is the URL mode.
    virtual void setTaskType(int type) { (void)type; }
    virtual void setIsEdit(bool edit) { (void)edit; }
    virtual bool isEdit() const { return false; }
    virtual void setURL(const std::string& url) { (void)url; }
    virtual void setReferrer(const std::string& referrer) { (void)referrer; }
    // The parameters the dialog was opened with; it copies their cookies and browser into what it posts.
    virtual void setDictParam(const Platform::Dictionary& params) { (void)params; }
    virtual void initWithDictionaryParams(const Platform::Dictionary& params) { (void)params; }
    // List mode: the dialog adds every URL of the list.
    virtual void initWithListUrls(const std::vector<std::string>& urls) { (void)urls; }
    // Shows the prepared dialog under the localized title, with its saved frame, and gives it the focus.
    virtual void showNewTaskWindow(const std::string& titleKey) { (void)titleKey; }
    virtual bool isPasswordManagerOpen() const { return false; }

    // The URL-list dialog, run modally over the entries: the entries with the user's ticks ("url", "Valid")
    // and its referrer, or none when the user cancelled.
    struct UrlListChoice {
        Platform::Array validUrlList;
        std::string referrer;
    };
    virtual std::optional<UrlListChoice> runUrlList(const Platform::Array& entries, const std::string& referrer)
    {
        (void)entries, (void)referrer;
        return std::nullopt;
    }

    // The progress window of a batch: shown (it may run modally until closed), its maximum, its value, closed.
    // Its cancel button calls `onCancel`.
    virtual void showAddingProgress(std::function<void()> onCancel) { (void)onCancel; }
    virtual void setAddingProgressCount(size_t count) { (void)count; }
    virtual void updateAddingProgress(size_t value) { (void)value; }
    virtual void closeAddingProgress() {}

    // -- Tags, filters and search --
    // The new-task dialog reloads its tag names and resets its tag field.
    virtual void resetTags() {}
};
