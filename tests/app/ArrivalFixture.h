#pragma once
// A launched controller whose new-task dialog, URL-list dialog and progress window record what they were asked
// and answer as the test scripts them, with helpers to choose between the dialog and silent adding.

#include "App/Intake/UrlIntake.h"
#include "App/Intake/UrlStack.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "App/Seams/AddingProgressSide.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/KeyboardSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PasteboardSide.h"
#include "App/Seams/UrlListSide.h"
#include "AppFixture.h"
#include "IntakeFixture.h"
#include "Model/Store/KavoTasker.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AppTests {

class RecordingDialogs : public NewTaskDialogSide,
                         public UrlListSide,
                         public AddingProgressSide,
                         public CredentialSide {
public:
    // The new-task dialog: open or not, with the URL it shows.
    bool open = false;
    std::string url;
    // The parameters it was shown with ("url" when it was given a URL only), in order.
    std::vector<Platform::Dictionary> shown;
    // The links of the list it was last given.
    std::vector<std::string> listUrls;
    // The URL-list dialog: the entries it was given and the answer it gives (none: cancelled).
    std::vector<Platform::Array> listsOffered;
    // The referrer each list was offered with.
    std::vector<std::string> listReferrers;
    std::optional<std::vector<bool>> ticks;
    // What the person does while the URL-list dialog shows, before answering it.
    std::function<void()> whileListShows;
    // Called as the new-task dialog shows.
    std::function<void()> onShow;
    std::vector<std::string> progress;

    bool passwordManagerOpen = false;
    size_t broughtToFront = 0;

    bool isOpenNewTaskWindow() const override { return open; }
    bool isPasswordManagerOpen() const override { return passwordManagerOpen; }
    void bringNewTaskWindowToFront() override { ++broughtToFront; }
    std::string getUrl() const override { return url; }
    void initParameters() override { _params.clear(); }
    void setURL(const std::string& text) override { _params["url"] = text; }
    void setDictParam(const Platform::Dictionary& params) override { _params = params; }
    void initWithListUrls(const std::vector<std::string>& urls) override { listUrls = urls; }
    void showNewTaskWindow(const std::string&) override
    {
        open = true;
        url = Platform::lookup(_params, "url").toString();
        shown.push_back(_params);
        if (onShow)
            onShow();
    }
    // The dialog ends (by OK or cancel).
    void close() { open = false, url.clear(); }

    std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string& referrer) override
    {
        listsOffered.push_back(entries);
        listReferrers.push_back(referrer);
        if (whileListShows)
            whileListShows();
        if (!ticks)
            return std::nullopt;
        UrlListChoice choice{{}, referrer};
        for (size_t i = 0; i < entries.size(); ++i) {
            Platform::Dictionary entry = entries[i].toDictionary();
            entry["Valid"] = i < ticks->size() && (*ticks)[i];
            choice.validUrlList.emplace_back(std::move(entry));
        }
        return choice;
    }
    void showAddingProgress(std::function<void()> onCancel) override
    {
        cancel = std::move(onCancel);
        progress.push_back("show");
    }
    void setAddingProgressCount(size_t count) override { progress.push_back("count " + std::to_string(count)); }
    void closeAddingProgress() override { progress.push_back("close"); }
    std::function<void()> cancel;

private:
    Platform::Dictionary _params;
};

// Windows with a pasteboard and an Option key the test sets.
class PasteboardWindows : public RecordingWindows, public PasteboardSide, public KeyboardSide {
public:
    std::optional<std::string> url;
    std::optional<std::string> text;
    bool optionKey = false;

    std::optional<std::string> pasteboardUrl() const override { return url; }
    std::optional<std::string> pasteboardText() const override { return text; }
    bool isOptionKeyHeld() const override { return optionKey; }
};

class ArrivalFixture : public AppFixture {
protected:
    // The controller ends before the dialogs it was given.
    ~ArrivalFixture() override;
    ArrivalFixture()
    {
        dialogs = DialogSides::of(*recordingDialogs);
        windows = recordingWindows;
        pasteboard = recordingWindows;
        keyboard = recordingWindows;
    }

    // Between the dialog and adding silently.
    static void showDialog(bool show) { KavoSettingsSingleton::setSettingObject(show, "ShowNewTaskWindow"); }

    size_t taskCount() const { return face().tasker()->allTask().size(); }
    // The addresses of the stored tasks, in the order added.
    std::vector<std::string> taskUrls() const
    {
        std::vector<std::string> urls;
        for (const RVTask::Ptr& task : face().tasker()->allTask()) {
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(task))
                urls.push_back(url->url().value_or(""));
        }
        return urls;
    }
    // The addresses in the controller's URL stack, in its order.
    std::vector<std::string> stackedUrls() const;
    size_t knownUrlQuestions() const
    {
        const std::vector<std::string> keys = prompt->messageKeys();
        return size_t(std::count(keys.begin(), keys.end(), "LinkInListInformativeText"));
    }

    // The scripting side, connected as the program connects it; made anew for each intake.
    KavoApplication& scripting();

    std::shared_ptr<RecordingDialogs> recordingDialogs = std::make_shared<RecordingDialogs>();
    std::shared_ptr<PasteboardWindows> recordingWindows = std::make_shared<PasteboardWindows>();

private:
    std::unique_ptr<KavoService> _service;
    std::unique_ptr<KavoApplication> _scripting;
    QPointer<UrlIntake> _scriptingIntake;
};

} // namespace AppTests
