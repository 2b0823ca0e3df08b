#pragma once
// The program's dialogs until the real windows exist: the new-task dialog and the URL-list dialog accept at once
// what they were opened with, so URLs handed to Kavo are downloaded in dialog mode too. Main thread.

#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/UrlListSide.h"

class StandInDialogs : public NewTaskDialogSide, public UrlListSide {
public:
    void initParameters() override;
    void setURL(const std::string& url) override;
    void setDictParam(const Platform::Dictionary& params) override;
    void initWithListUrls(const std::vector<std::string>& urls) override;
    // Posts the parameters of a new task (or of the list) as the dialog's OK does.
    void showNewTaskWindow(const std::string& titleKey) override;
    // Every entry ticked.
    std::optional<UrlListChoice> runUrlList(const Platform::Array& entries, const std::string& referrer) override;

private:
    Platform::Dictionary _params;
    std::vector<std::string> _listUrls;
};
