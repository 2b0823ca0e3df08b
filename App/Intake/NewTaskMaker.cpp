// The add operation: one parameter dictionary becomes a stored URL task with its package and an engine job.
#include "App/Intake/NewTaskMaker.h"

#include "App/Folders/FolderChecks.h"
#include "App/Folders/TargetFolders.h"
#include "App/Intake/CookieText.h"
#include "App/Intake/IntakeKeys.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/LoginRound.h"
#include "App/Intake/LoginServer.h"
#include "App/Intake/PlannedAdds.h"
#include "App/Intake/TaskNames.h"
#include "App/Intake/TaskParams.h"
#include "App/Intake/TaskUrl.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/ShownUrl.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/Prompt.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Tags/TaskTagging.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/StringFormSize.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Records/UrlParts.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/TextMatching.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <chrono>

using Platform::Dictionary;
using Platform::Value;
namespace fs = std::filesystem;

namespace {

// Used when the count is not a number, which covers a missing one and one sent as text.
constexpr int kDefaultThreadsCount = 2;

const std::string* nonEmptyText(const Dictionary& params, std::string_view key)
{
    const std::string* found = TaskParams::text(params, key);
    return found && !found->empty() ? found : nullptr;
}

bool flag(const Dictionary& params, std::string_view key)
{
    return Platform::lookup(params, key).toBool();
}

// Drops a keyring login handed over with a link its server does not serve; true when it did.
bool droppedLoginOfAnotherServer(Dictionary& params, const QUrl& url)
{
    // A login without a server named beside it cannot be compared, so it stays as given.
    const std::string* server = TaskParams::text(params, IntakeKeys::loginServer);
    if (!server)
        return false;
    const std::string* protocol = TaskParams::text(params, IntakeKeys::loginProtocol);
    // A missing protocol becomes an empty text, which LoginServer::stored reads as http, so the
    // login is compared as a web login.
    if (LoginServer::stored(*server, protocol ? *protocol : std::string()).serves(url))
        return false;
    // The flag is set to false and not erased, so a link for which the keyring has nothing ends up
    // explicitly without a login. Clearing it together with the name also lets
    // addStoredCredentials put the right server's login in their place.
    params["useAuthorization"] = false;
    params.erase("userName");
    params.erase("userPassword");
    return true;
}

// Tag names given as a list of texts; anything else gives none.
std::vector<std::string> givenTagNames(const Dictionary& params)
{
    std::vector<std::string> names;
    if (const Platform::Array* tags = Platform::lookup(params, "tags").asArray())
        for (const Value& tag : *tags)
            if (const std::string* name = tag.asString(); name && !name->empty())
                names.push_back(*name);
    return names;
}

// A connection count as the engine takes it (1 to 255).
uint8_t threadsCount(const Value& count)
{
    if (!count.isNumber())
        return kDefaultThreadsCount;
    // Clamped before the narrowing: 300 becomes 255 and 0 becomes 1, where a bare cast would turn
    // 300 into 44.
    return uint8_t(std::clamp<int64_t>(count.toInt64(), 1, 255));
}

std::string lastPathComponent(const QUrl& url)
{
    QString path = url.path();
    // An FTP address ending in "/" names a folder: the folder download is named after the folder.
    if (url.scheme().compare(u"ftp", Qt::CaseInsensitive) == 0)
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
    return QFileInfo(path).fileName().toStdString();
}

// A folder as paths are joined to it: "~" expanded, "." and ".." resolved; none when it is not absolute.
std::optional<std::string> absoluteFolder(std::string_view folder)
{
    // The normalizing works on the text alone, so the folder need not exist and links are not
    // followed. "/a/b/../c/" becomes "/a/c/", and the loop below takes the last "/" off.
    const fs::path path = fs::path(RecordPaths::expandTilde(folder)).lexically_normal();
    if (!path.is_absolute())
        return std::nullopt;
    std::string text = path.string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

// An address as a task keeps it, in the form the store's look-up of known addresses compares.
std::string knownForm(const std::string& urlText)
{
    // Both sides of a comparison must come through here: planNewTask keeps this form in the plan
    // and isUrlExist builds it for the address it is asked about.
    return TextMatching::foldCaseAndDiacritics(UrlParts::withoutPassword(urlText));
}

// The localized format with its one "%@" filled.
std::string withArgument(std::string_view key, std::string_view argument)
{
    // A plain text replacement, so percent signs in an address are not read as format marks. A
    // translation without "%@" comes back unchanged.
    std::string format = Platform::localizedStringForKey(key);
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

} // namespace

// The queue hands each plan back through a callback bound to this object, so queued adds end in
// the same addPlannedTask as immediate ones, and the maker has to outlive any call the queue
// makes.
NewTaskMaker::NewTaskMaker(const IntakeParts& parts)
    : _parts(parts),
      _soon(std::make_unique<PlannedAdds>([this](NewTaskPlan&& plan) { addPlannedTask(std::move(plan)); }))
{
}

// Defined here, where PlannedAdds is a complete type, because destroying the unique_ptr needs
// that.
NewTaskMaker::~NewTaskMaker() = default;

std::optional<uint32_t> NewTaskMaker::addUrlTaskWithDictionary(const Dictionary& params)
{
    return addTaskNOWindows(params);
}

Prompt& NewTaskMaker::prompt() const
{
    return *_parts.environment.prompt;
}

CredentialSide& NewTaskMaker::credentials() const
{
    return *_parts.environment.dialogs.credentials;
}

bool NewTaskMaker::isUrlExist(const std::string& url) const
{
    return isUrlExist(url, {});
}

// Looks in three places: the stored tasks, the plans waiting in `_soon`, and the caller's own
// `pending` plans, which neither of the others knows yet. Without the last two, the same link
// twice in one list would go unnoticed until its first task exists.
bool NewTaskMaker::isUrlExist(const std::string& url, const std::vector<NewTaskPlan>& pending) const
{
    if (!_parts.tasker.managedObjectContext())
        return false;
    // Tasks keep their address without a password.
    const std::string urlText = TaskUrl::absoluteText(TaskUrl::fromReceivedText(url));
    if (_parts.tasker.isUrlExist(UrlParts::withoutPassword(urlText)))
        return true;
    // With no plan waiting anywhere the store's answer is final, and the folding of the address is
    // spared.
    if (_soon->empty() && pending.empty())
        return false;
    const std::string form = knownForm(urlText);
    return _soon->holdsUrl(form) ||
           std::any_of(pending.begin(), pending.end(), [&](const NewTaskPlan& plan) { return plan.knownForm == form; });
}

bool NewTaskMaker::alertNeeRedownloadUrl(const std::string& url)
{
    Q_EMIT mainWindowRequested();
    const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                              "LinkInListInformativeText",
                                              withArgument("LinkInListMessageText2", shownUrl(url)),
                                              {"OKButton", "CancelButton"},
                                              std::nullopt});
    // Any answer but the first button, "OKButton", means the link is not to be downloaded again.
    return answer.code == PromptAnswer::firstButton;
}

// Plans and adds in one go. The plan carries neither a name nor a package path, so addPlannedTask
// picks the name itself.
std::optional<uint32_t> NewTaskMaker::addTaskNOWindows(const Dictionary& params)
{
    std::optional<NewTaskPlan> plan = planNewTask(params);
    if (!plan)
        return std::nullopt;
    return addPlannedTask(std::move(*plan));
}

// Planning happens at once and the task itself is made later by the queue. The name is settled
// here so that later plans can see it is taken; a link that gives no plan is dropped without a
// result to the caller. Known addresses are not looked for, so a caller that cares asks isUrlExist
// first.
void NewTaskMaker::addTaskSoon(const Dictionary& params)
{
    if (std::optional<NewTaskPlan> plan = planNamedTask(params, {}))
        _soon->add(std::move(*plan));
}

// Decides address, comment, tags and folder without making a task, so giving up here leaves
// nothing to undo. The name is left open: planNamedTask or addPlannedTask chooses it.
std::optional<NewTaskPlan> NewTaskMaker::planNewTask(const Dictionary& params)
{
    const std::string* receivedUrl = TaskParams::text(params, "url");
    if (!receivedUrl || !_parts.tasker.managedObjectContext() || !_parts.tagger.managedObjectContext())
        return std::nullopt;
    NewTaskPlan plan;
    // The decoded address only feeds the automatic tags; the task keeps the address as received.
    plan.values = params;
    plan.values["url"] = StringFormSize::stringRemovingPercentEncoding(*receivedUrl);

    // Built from the received text, not from `plan.values`, whose "url" is now decoded: a "%3F" in
    // a file name would there have become a "?" that starts a query. Code that downloads or
    // compares must use `plan.url` or `plan.urlText`.
    plan.url = TaskUrl::fromReceivedText(*receivedUrl);
    plan.urlText = TaskUrl::absoluteText(plan.url);
    // Tested before the general check so that the person gets a message; other unsuitable
    // addresses leave only a log line with their scheme.
    if (plan.urlText.starts_with("magnet:")) {
        alertMagnetUnsupported();
        return std::nullopt;
    }
    if (!TaskUrl::isDownloadable(plan.url)) {
        KavoLogger::info("no task for a text that is no download address (scheme %s)",
                         TaskUrl::schemeForLog(plan.url).c_str());
        return std::nullopt;
    }
    plan.knownForm = knownForm(plan.urlText);

    const std::string* comment = TaskParams::text(plan.values, "comment") ? TaskParams::text(plan.values, "comment")
                                                                          : TaskParams::text(plan.values, "title");
    if (comment)
        plan.comment = *comment;
    plan.tags = givenTagNames(plan.values);
    // Rules are consulted only when no usable name was given, so a sender's tags replace the
    // automatic ones rather than add to them.
    if (plan.tags.empty())
        plan.tags = tagNamesForNewTask(plan.values, plan.comment.value_or(std::string()));
    // Has to follow the tags, because the first of them can decide the folder.
    const NewTaskTarget target = targetForNewTask(plan.values, plan.tags);
    plan.folder = target.folder;
    plan.relocated = target.relocated;
    return plan;
}

std::optional<NewTaskPlan> NewTaskMaker::planNamedTask(const Dictionary& params,
                                                       const std::vector<NewTaskPlan>& pending)
{
    std::optional<NewTaskPlan> plan = planNewTask(params);
    if (!plan)
        return std::nullopt;
    // These names belong to plans whose tasks do not exist yet, so the store cannot report them.
    // The folder is not compared: a name in `pending` counts as taken even if that plan goes to
    // another folder.
    const auto isPlanned = [&](const std::string& name) {
        return _soon->holdsName(name) || std::any_of(pending.begin(), pending.end(),
                                                     [&](const NewTaskPlan& other) { return other.name == name; });
    };
    plan->name = fileNameForNewTask(plan->values, plan->url, [&](std::string_view name, std::string_view fallback) {
        return TaskNames::plannedFileName(_parts.tasker, name, fallback, isPlanned);
    });
    return plan;
}

// Makes the task from the plan: name and path first, then login, state, package, tags and cookies,
// and last the engine and the save. A result of none means no task remains. The contexts are
// tested again because a queued plan may arrive well after planNewTask tested them.
std::optional<uint32_t> NewTaskMaker::addPlannedTask(NewTaskPlan plan)
{
    if (!_parts.tasker.managedObjectContext() || !_parts.tagger.managedObjectContext())
        return std::nullopt;
    // References, not copies: the login steps below change `plan.values`, and the later reads
    // through `values` must see that. The plan must not be moved from while they are in use.
    const Dictionary& values = plan.values;
    const QUrl& url = plan.url;
    const std::string& urlText = plan.urlText;
    // The add's own count comes first, then the one saved in the dialog's defaults; threadsCount
    // brings either into range.
    Value connections = Platform::lookup(values, "threadsCount");
    if (connections.isAbsent())
        connections = Platform::UserDefaults::standardUserDefaults().objectForKey("NewTaskDefaults")["ThreadsCount"];
    const Value& startType = Platform::lookup(values, "startType");

    const RVUrl::Ptr task = _parts.tasker.newEmptyTaskWithType(0);
    if (!task) {
        qCWarning(kavoApp) << "No task added: the engine has no job id left";
        return std::nullopt;
    }
    const uint32_t uid = task->uidValue();
    // The store's kept lists are made anew, with the task in them.
    _parts.tasker.setAllowCaching(false);
    task->setIsChangedRedirectFile(Platform::lookup(values, "FileNameChanged"));
    task->setIsDirValue(false);
    task->setIsDirParentValue(false);
    task->setIsSuspendedValue(false);
    task->setUseAuthorizationValue(false);
    task->setIsDeletedTaskValue(false);
    task->setIsScheduledValue(false);
    task->setIsSecureFtpValue(false);
    task->setIsSuportResumeValue(true);
    task->setUrl(urlText);
    task->setSilentConvert(Platform::lookup(values, "silentConvert"));

    if (plan.relocated)
        task->setIsRelocatedValue(true);
    // A planned name whose package was made stands, unless a task took the name meanwhile.
    const bool packageMade =
        plan.targetPath && plan.name && !_parts.tasker.isExistTaskByFolder(plan.folder, *plan.name, uid);
    // A plan without a made package, or one whose name was taken meanwhile, is named afresh from
    // the same parameters, now against its folder and with the task's own id.
    const std::optional<std::string> name =
        packageMade ? plan.name
                    : fileNameForNewTask(values, url, [&](std::string_view given, std::string_view fallback) {
                          return TaskNames::storedFileName(_parts.tasker, given, plan.folder, uid, fallback);
                      });
    const std::optional<fs::path> targetPath = packageMade ? plan.targetPath
                                               : name      ? TaskNames::pathInFolder(plan.folder, *name)
                                                           : std::nullopt;
    // The empty task is already in the store, so it must be deleted before giving up, or a task
    // without name or path would stay behind.
    if (!targetPath) {
        qCWarning(kavoApp).noquote() << "No task added: no file name fits in" << QString::fromStdString(plan.folder);
        _parts.tasker.deleteTask(uid);
        return std::nullopt;
    }
    // `name` holds a value here: both ways to a target path need one.
    task->setRedirectFile(*name);
    task->parseURL(url);
    task->setThreadsCountValue(threadsCount(connections));

    // The keyring's login serves every route, unless the person answered for it in the dialog. One the dialog
    // offered for another server (the list's first link or page, the address before it was edited) goes no
    // further: the link takes its own.
    if (droppedLoginOfAnotherServer(plan.values, url) || !flag(values, IntakeKeys::loginChosen))
        addStoredCredentials(plan.values, urlText);
    // Read only after the two login steps, either of which may have changed it. When the key is
    // absent, the false set on the new task stands.
    if (const Value& use = Platform::lookup(values, "useAuthorization"); !use.isAbsent()) {
        task->setUseAuthorizationValue(use.toBool());
        if (task->useAuthorizationValue()) {
            task->setUserName(TaskParams::optionalText(values, "userName"));
            task->setPassword(TaskParams::optionalText(values, "userPassword"));
        }
    }

    // Queued unless a numeric start type says otherwise; a start type sent as text is not compared
    // and also queues the task.
    int state = TaskState::queued;
    if (startType.isNumber() && startType.toInt64() == TaskParams::kStartScheduled) {
        state = TaskState::scheduled;
        task->setIsScheduledValue(true);
    } else if (startType.isNumber() && startType.toInt64() == TaskParams::kStartManually) {
        task->setIsSuspendedValue(true);
        state = TaskState::suspended;
    }
    // The state is set without follow-up while the task is still incomplete; the engine gets it
    // further down, when the rest is filled in.
    _parts.session.setTaskState(*task, state, StateFollowUp::none);
    task->setCreateTime(StringFormSize::currentDate());

    task->setDecodedTargetFilePath(targetPath->string());
    _parts.targetFolders.validateMountSourceWithPath(*targetPath);
    _parts.targetFolders.validateTargetFolder(task, _parts.tasker);
    // The package made for the plan is used only if the task's package path is still the planned
    // one; with any other path, or no package yet, createWrapper makes it. Calling createWrapper
    // regardless would make a package a second time.
    if (!(packageMade && fs::path(task->wrapperPath()) == TaskWrapper::pathForTarget(*targetPath)) &&
        !task->createWrapper()) {
        // The task fails at once and its row says where and why, before the engine could fail it for no reason
        // it knows of.
        const fs::path package = task->wrapperPath();
        const std::string why = FolderChecks::whyNoPackage(package);
        qCWarning(kavoApp).noquote() << "Cannot make the package" << QString::fromStdString(package.string())
                                     << why.c_str();
        // There is no return after this: the failed task still gets its comment, tags and cookies,
        // is saved and announced, and the caller receives its id.
        _parts.session.pathCheckFailed(
            task, _parts.session.logTexts().packageNotMadeMessage(package.parent_path().string(), why));
    }

    task->setComment(plan.comment.value_or(std::string()));
    _parts.tagging.setTagsForTask(task, plan.tags);
    if (const std::string* referrer = TaskParams::text(values, "referrer"))
        task->setReferrer(*referrer);
    // Must follow addStoredCredentials, which may have joined a stored cookie into "cookie".
    setCookiesForNewTask(task, values, urlText);
    // Either sent with the link or set by addStoredCredentials along with the stored cookie.
    if (const Value& cookieId = Platform::lookup(values, "uidCookie"); !cookieId.isAbsent())
        task->setUidCookie(cookieId.toString());

    _parts.session.handNewTaskToEngine(task);

    if (_parts.statistics.needSendStatistic()) {
        const std::string* sender = TaskParams::text(values, "sender");
        _parts.statistics.saveSender(sender ? *sender : "NewTaskWindow", int(startType.toInt64(1)), uid);
    }
    if (Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "SwitchToAllTasks").toBool()) {
        // The list's filter and the signal carry the same value, so a change to one needs the
        // other changed too.
        _parts.visibleTasks.setCurrentFilter(0);
        Q_EMIT stateFilterRequested(0);
    }
    // Saved before the signal, so slots on taskAdded run after the save was asked for.
    _parts.session.SaveTasks();
    Q_EMIT taskAdded(uid);
    return uid;
}

std::vector<std::string> NewTaskMaker::tagNamesForNewTask(const Dictionary& params, const std::string& comment)
{
    // planNewTask has put the decoded address under "url", so rules are matched against readable
    // text, not against escapes.
    const QUrl decoded = TaskUrl::fromReceivedText(Platform::lookup(params, "url").toString());
    const std::string fileName = lastPathComponent(decoded);
    Dictionary object{{"taskTypeValue", "0"}};
    if (!decoded.isEmpty())
        object.emplace("url", decoded.toString().toStdString());
    if (!fileName.empty()) {
        object.emplace("targetFileName", fileName);
        // Only the last suffix counts, in lower case: "My File.PDF" gives "pdf" and "a.tar.gz"
        // gives "gz". A name without a dot gives a list holding one empty text.
        object.emplace("extensions",
                       Platform::Array{QFileInfo(QString::fromStdString(fileName)).suffix().toLower().toStdString()});
    }
    if (const std::string* referrer = nonEmptyText(params, "referrer"))
        object.emplace("referrer", *referrer);
    if (!comment.empty())
        object.emplace("commentRepresentation", comment);
    // The order of the rules' result is kept, and it matters: targetForNewTask takes the folder
    // from the first name. Tags without a name are skipped.
    std::vector<std::string> names;
    for (const RVTag::Ptr& tag : RVAutoTagHelper::autoTagsForObject(object, _parts.tagger.allTags()))
        if (const std::optional<std::string> name = tag->name())
            names.push_back(*name);
    return names;
}

// Works in two tiers. A folder marked by "ChangedTargetFolder" wins if it is absolute, and the
// task is then flagged as relocated. Otherwise the download folder is the base, replaced by the
// tag's path and then by "savePath", without the flag.
NewTaskMaker::NewTaskTarget NewTaskMaker::targetForNewTask(const Dictionary& params,
                                                           const std::vector<std::string>& tags)
{
    const std::string* savePath = nonEmptyText(params, "savePath");
    if (flag(params, "ChangedTargetFolder")) {
        const std::string* chosen = TaskParams::text(params, "folder");
        if (nonEmptyText(params, "ytUrl"))
            chosen = TaskParams::text(params, "path");
        // Assigned last, so a non-empty "savePath" outranks both "folder" and the "path" that goes
        // with "ytUrl".
        if (savePath)
            chosen = savePath;
        if (chosen)
            if (const std::optional<std::string> folder = absoluteFolder(*chosen))
                return {*folder, true};
        qCWarning(kavoApp) << "The chosen folder is no absolute path; the new task goes to its tag's folder";
    }
    std::error_code ec;
    std::string folder = fs::weakly_canonical(_parts.targetFolders.downloadFolder(), ec).string();
    // Without tags the default tag supplies the folder, so it too can lead away from the download
    // folder.
    const RVTag::Ptr tag =
        tags.empty() ? _parts.tagger.defaultTag() : _parts.tagger.tagWithNameFromSender(tags.front(), "NewTask");
    if (tag && tag->path())
        folder = absoluteFolder(*tag->path()).value_or(folder);
    // Each step keeps the previous folder when its own is not absolute. With "/d" as the base and
    // "/d/video" as the tag's path, a "savePath" of "/x" gives "/x", while a relative "x" leaves
    // "/d/video".
    if (savePath)
        folder = absoluteFolder(*savePath).value_or(folder);
    return {folder, false};
}

// The user's or the sender's name, else the name in the URL, else a stand-in; each made safe and free by `free`.
std::optional<std::string> NewTaskMaker::fileNameForNewTask(const Dictionary& params, const QUrl& url,
                                                            const FreeName& free)
{
    // "newName" goes before "name". The given name is tried with an empty fallback, so when `free`
    // returns none the name in the address gets its turn.
    const std::string* given =
        TaskParams::text(params, "newName") ? TaskParams::text(params, "newName") : TaskParams::text(params, "name");
    if (given)
        if (std::optional<std::string> name = free(*given, {}))
            return name;
    const std::string_view standIn = url.scheme().toLower() == u"ftp" ? "noname" : "index.html";
    return free(lastPathComponent(url), standIn);
}

// The keyring's password and the captured login cookie stored for the address.
void NewTaskMaker::addStoredCredentials(Dictionary& params, const std::string& url)
{
    // Asked through LoginRound, so a run of links to one server costs a single search while a
    // round is open.
    const Dictionary stored = LoginRound::availableAuth(credentials(), url);
    if (const Dictionary* cookie = Platform::lookup(stored, "StoredCookieAuth").asDictionary()) {
        params["uidCookie"] = Platform::lookup(*cookie, "uid");
        const std::string storedCookie = Platform::lookup(*cookie, "cookie").toString();
        const std::string* given = TaskParams::text(params, "cookie");
        // The stored cookie is added to the one sent with the link, not put in its place;
        // setCookiesForNewTask later reads the joined text.
        params["cookie"] = CookieText::joined(given ? *given : std::string(), storedCookie);
    }
    // A login that came with the link is its sender's; a "no" without one is only a default.
    const bool ownLogin = flag(params, "useAuthorization") && nonEmptyText(params, "userName");
    // A sender's login needs both a true "useAuthorization" and a user name to hold against the
    // keyring. A true flag without a name is therefore filled in from the stored login.
    if (const Dictionary* password = Platform::lookup(stored, "StoredPassAuth").asDictionary(); password && !ownLogin) {
        params["useAuthorization"] = true;
        params["userName"] = Platform::lookup(*password, "acct");
        params["userPassword"] = Platform::lookup(*password, "pass");
    }
}

// "cookies" (a text, or the first of a list) wins over "cookie"; without either, or with a lone blank, the
// browsers are asked.
void NewTaskMaker::setCookiesForNewTask(const RVUrl::Ptr& task, const Dictionary& params, const std::string& url)
{
    std::optional<std::string> cookie;
    const Value& cookies = Platform::lookup(params, "cookies");
    // A present "cookies" settles the matter even when it is an empty list: "cookie" is then not
    // read, and the browsers are asked.
    if (const Platform::Array* list = cookies.asArray())
        cookie = list->empty() ? std::nullopt : std::optional<std::string>(list->front().toString());
    else if (!cookies.isAbsent())
        cookie = cookies.toString();
    else if (const std::string* single = TaskParams::text(params, "cookie"))
        cookie = *single;
    // An empty text is an answer, not a gap: it skips the browsers, and the last test below keeps
    // an empty cookie from being stored. A link that must go out without cookies relies on this.
    if (!cookie || *cookie == " ") {
        const std::string* browser = TaskParams::text(params, "active_app");
        // A missing, empty or blank name and "Kavo3" all mean no particular browser, so the
        // question goes out without a name.
        const bool anyBrowser = !browser || browser->empty() || *browser == " " || *browser == "Kavo3";
        cookie = anyBrowser ? credentials().getCookiesWithUrl(url)
                            : credentials().getCookiesWithUrlWithBrowserName(url, *browser);
    }
    if (cookie && *cookie != " ")
        cookie = CookieText::joined(*cookie);
    // Only the length is logged, which keeps the cookie itself, often a live login, out of the
    // log.
    KavoLogger::debug("Cookie: %zu bytes", cookie ? cookie->size() : 0);
    if (cookie && !cookie->empty() && *cookie != " ") {
        task->setCookies(*cookie);
        // Takes no argument and so works from the task, which must have its cookies set first.
        task->writeCookies();
    }
}

void NewTaskMaker::alertMagnetUnsupported()
{
    // The answer is ignored because there is just one button; planNewTask gives up on the link
    // either way.
    prompt().ask({PromptStyle::Informational,
                  "msgUnsupportedAlert",
                  Platform::localizedStringForKey("infoUnsupportedAlert"),
                  {"OKButton"},
                  std::nullopt});
}
