#pragma once
// What the controller asks of the new/edit dialog. Until it exists it is never open and shows nothing.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <string>
#include <vector>

// Main thread only.
class KavoTagger;

class NewTaskDialogSide {
public:
    virtual ~NewTaskDialogSide() = default;

    // Made once at launch, after the main window's managers: the tag manager, the password manager it picks
    // stored logins from, then its controls.
    virtual void setTagger(KavoTagger* tagger) { (void)tagger; }
    virtual void initPassManager() {}
    virtual void initUIElements() {}

    virtual bool isOpenNewTaskWindow() const { return false; }

    // ---- Edit, completion and folder downloads ----
    // Fills the new/edit dialog from the task, for editing.
    virtual void editTask(const RVTask::Ptr& task) { (void)task; }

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

    // -- Tags, filters and search --
    // The new-task dialog reloads its tag names and resets its tag field.
    virtual void resetTags() {}
    // The new-task dialog reloads its tag names, keeping its tag field.
    virtual void reloadTags() {}
};
