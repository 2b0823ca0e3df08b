#pragma once
// Makes a stored URL task from one parameter dictionary, with its package and an engine job: its tags, target
// folder and file name, the keyring's login and the captured cookie for its address, the browsers' cookies; and
// asks whether a link a task already downloads is to be downloaded again. Every route that adds without a window
// ends here.
//
// Main thread only.

#include "App/Intake/NewTaskPlan.h"
#include "Model/Records/RVUrl.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CredentialSide;
class PlannedAdds;
struct IntakeParts;
class Prompt;
class QUrl;

class NewTaskMaker : public QObject {
    Q_OBJECT
public:
    // `tasks` must outlive the maker.
    explicit NewTaskMaker(const IntakeParts& parts);
    ~NewTaskMaker() override;

    // Adds a URL task without a window; its uid, or none when nothing was added (no "url", a magnet link, no job id
    // left). The file name, whatever the parameters say, stays inside the target folder.
    std::optional<uint32_t> addTaskNOWindows(const Platform::Dictionary& params);
    std::optional<uint32_t> addUrlTaskWithDictionary(const Platform::Dictionary& params);
    // The same add in steps, for a list whose packages are made off the main thread (PlannedPackages): the
    // link's address checked, its tags and folder chosen, and a file name that no task and none of the plans
    // `pending` holds, nothing stored and the disk not asked; none when nothing is to be added (the user was told
    // of a magnet link).
    std::optional<NewTaskPlan> planNamedTask(const Platform::Dictionary& params,
                                             const std::vector<NewTaskPlan>& pending);
    // The task of the plan, added as addTaskNOWindows adds it; with the package the plan made when it has one.
    std::optional<uint32_t> addPlannedTask(NewTaskPlan plan);
    // Adds a URL task as addTaskNOWindows does, with its package made off the main thread (PlannedAdds): soon, in
    // the order the links came.
    void addTaskSoon(const Platform::Dictionary& params);
    // Whether a task already downloads the URL, compared as a new task would store it; or a link waiting to be
    // added would.
    bool isUrlExist(const std::string& url) const;
    bool isUrlExist(const std::string& url, const std::vector<NewTaskPlan>& pending) const;
    // The known-URL question: true when the user wants the URL downloaded again.
    bool alertNeeRedownloadUrl(const std::string& url);
    // Magnet links are not downloaded: the user is told so.
    void alertMagnetUnsupported();

signals:
    // The main window is to come forward: the known-URL question shows over it.
    void mainWindowRequested();
    // The main window is to switch to the state filter: a new task shows under all tasks.
    void stateFilterRequested(int filter);
    void taskAdded(uint32_t uid);

private:
    Prompt& prompt() const;
    CredentialSide& credentials() const;
    struct NewTaskTarget {
        std::string folder;
        bool relocated = false;
    };
    // The plan without its file name.
    std::optional<NewTaskPlan> planNewTask(const Platform::Dictionary& params);
    std::vector<std::string> tagNamesForNewTask(const Platform::Dictionary& params, const std::string& comment);
    NewTaskTarget targetForNewTask(const Platform::Dictionary& params, const std::vector<std::string>& tags);
    // A name made safe and free, or the fallback's when none is left of it.
    using FreeName = std::function<std::optional<std::string>(std::string_view name, std::string_view fallback)>;
    std::optional<std::string> fileNameForNewTask(const Platform::Dictionary& params, const QUrl& url,
                                                  const FreeName& free);
    void addStoredCredentials(Platform::Dictionary& params, const std::string& url);
    void setCookiesForNewTask(const RVUrl::Ptr& task, const Platform::Dictionary& params, const std::string& url);

    const IntakeParts& _parts;
    std::unique_ptr<PlannedAdds> _soon;
};
