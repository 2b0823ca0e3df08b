#pragma once
// The program's side for the list windows: the URL list, the FTP file list and the adding progress, each run
// in a local event loop, modal to the main window when there is one, and dropped once it ended. Main thread
// only.

#include "App/Seams/AddingProgressSide.h"
#include "App/Seams/FtpListSide.h"
#include "App/Seams/UrlListSide.h"

#include <QtCore/QPointer>

#include <functional>

class FTPFileListController;
class KavoAddUrlsController;
class KavoCustomWindow;
class KavoUrlListController;

class IntakeListDialogs : public UrlListSide, public FtpListSide, public AddingProgressSide {
public:
    struct Seams {
        // The window the lists are modal to; null when there is none yet.
        std::function<KavoCustomWindow*()> mainWindow;
        // The file-kind groups [{"description", "extensions"}] of the URL list.
        std::function<Platform::Array()> groups;
    };

    explicit IntakeListDialogs(Seams seams);
    ~IntakeListDialogs() override;

    std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string& referrer) override;
    std::optional<std::vector<bool>> chooseFtpFiles(const std::string& title, const Platform::Array& entries) override;
    void showAddingProgress(std::function<void()> onCancel) override;
    void setAddingProgressCount(size_t count) override;
    void updateAddingProgress(size_t value) override;
    void closeAddingProgress() override;

    // The window while it runs; null otherwise.
    KavoUrlListController* urlListWindow() const;
    FTPFileListController* ftpListWindow() const;
    KavoAddUrlsController* addingWindow() const;

private:
    KavoCustomWindow* owner() const;

    Seams _seams;
    QPointer<KavoUrlListController> _urlList;
    QPointer<FTPFileListController> _ftpList;
    QPointer<KavoAddUrlsController> _adding;
};
