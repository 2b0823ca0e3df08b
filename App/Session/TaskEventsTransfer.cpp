// The engine's events about a running transfer: progress, the file's size and the room for it, redirects, the
// server's names for the file, its type and version.
#include "App/Session/TaskEvents.h"

#include "App/Events/EngineEventValues.h"
#include "App/Intake/TaskNames.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/Prompt.h"
#include "App/Session/TaskLogMessages.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/LocalizedStrings.h"
#include "RavlinCore/Exceptions.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

using EventsHandling::EngineEvent;
namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

namespace {

// A task redirected this often in a row stops.
constexpr int64_t redirectLimit = 5;
constexpr std::string_view redirectFallbackName = "index.html";

// The bytes of the partial file, where the engine writes it (as the job was given it); none when there is none. One
// look, a link there not followed: only its size is read, for the room check.
std::optional<int64_t> partialFileSize(const RVUrl& task)
{
    const std::string package = task.wrapperPath();
    const std::string name = task.targetFileName();
    struct stat info {};
    if (package.empty() || name.empty() || ::lstat((std::filesystem::path(package) / name).c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return std::nullopt;
    return int64_t(info.st_size);
}

// Whether the task knows these ranges already. A task without a map has none (what the engine is handed), so a
// new task's refused first run, which reports no range, leaves its package alone.
bool sameRanges(const std::optional<std::vector<DownloadNode>>& known, const std::vector<DownloadNode>& ranges)
{
    if (!known)
        return ranges.empty();
    return std::equal(
        known->begin(), known->end(), ranges.begin(), ranges.end(),
        [](const DownloadNode& a, const DownloadNode& b) { return a.start == b.start && a.length == b.length; });
}

// The last component of a URL's path, with its percent escapes undone once (the name keeps its own).
std::string lastPathComponent(const QUrl& url)
{
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    return QByteArray::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1)).toStdString();
}

// A cookie text ("a=1; b=2") as the pieces the engine sends.
std::vector<std::string> cookiePieces(const std::optional<std::string>& text)
{
    std::vector<std::string> pieces;
    if (!text || text->empty() || *text == " ")
        return pieces;
    size_t begin = 0;
    while (begin <= text->size()) {
        const size_t end = std::min(text->find("; ", begin), text->size());
        std::string piece = text->substr(begin, end - begin);
        if (!piece.empty() && piece != " ")
            pieces.push_back(std::move(piece));
        begin = end + 2;
    }
    return pieces;
}

// A Content-Disposition file name as the server may still quote it ("name.zip" or "name.zip";), its quotes
// and the characters no name here may hold taken out: a slash becomes a colon, ; " ? = go.
std::string cleanDispositionName(std::string name)
{
    if (name.starts_with('"')) {
        name.erase(0, 1);
        if (name.ends_with("\";"))
            name.resize(name.size() - 2);
        else if (name.ends_with('"'))
            name.pop_back();
    }
    std::string clean;
    clean.reserve(name.size());
    for (const char c : name) {
        if (c == '/')
            clean += ':';
        else if (c != ';' && c != '"' && c != '?' && c != '=')
            clean += c;
    }
    return clean;
}

} // namespace

void TaskEvents::updateJobProgressHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    task->setIsSuspended(Platform::Value());
    int64_t bytes = 0;
    const EventsHandling::EngineArray* workers = Values::array(event, Key::prgvect);
    if (workers) {
        for (const EventsHandling::EngineDictionary& worker : *workers)
            bytes += Values::entryNumber(worker, Key::size_per_loop);
    }
    const int64_t speed = _shownRates[uid].add(ShownRate::Clock::now(), bytes);
    task->setLoadSpeedValue(speed);
    int64_t loaded = Values::numberOr(event, Key::loaded);
    const int64_t size = task->fileSizeValue();
    if (size != 0 && size < loaded)
        loaded = size;
    task->setLoadedSizeValue(loaded);
    task->setElapsedTimeSecValue(task->elapsedTimeSecValue() + 1);
    task->setCurrentThreadsCountValue(uint8_t(workers ? workers->size() : 0));
    if (const EventsHandling::EngineArray* map = Values::array(event, Key::map))
        keepRanges(*task, *map);
    _tasker.addValueInToAllSpeedArray(speed);
    if (isJobWaiting(uid)) {
        _session.setTaskState(*task, TaskState::queued, StateFollowUp::none);
        task->setIsSuspendedValue(false);
    }
    // Told with the others of the pass once it ends.
    if (std::find(_progressed.begin(), _progressed.end(), uid) == _progressed.end())
        _progressed.push_back(uid);
    // For file managers that draw the progress on the package; a file system without attributes has none.
    Platform::ExtendedAttributes::setProgress(task->wrapperPath(), task->loadedPercentValue() / 100.0);
}

void TaskEvents::keepRanges(RVUrl& task, const EventsHandling::EngineArray& map)
{
    std::vector<DownloadNode> ranges;
    ranges.reserve(map.size());
    for (const EventsHandling::EngineDictionary& range : map)
        ranges.push_back({Values::entryNumber(range, Key::start), Values::entryNumber(range, Key::length)});
    // A run that got no byte (a refused connection) reports the map it had: nothing to record again.
    if (!sameRanges(task.downloadMap(), ranges)) {
        task.setDownloadMapValue(ranges);
        task.writeDownloadMap();
    }
}

void TaskEvents::protocolSizeKnewHandler(const EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    const int64_t size = Values::numberOr(event, Key::FileSize);
    task->setFileSizeValue(size);
    task->saveInfoToFile();
    checkRoomForSize(task, size);
}

void TaskEvents::checkRoomForSize(const RVUrl::Ptr& task, int64_t size)
{
    const std::optional<int64_t> partial = partialFileSize(*task);
    const std::filesystem::path folder = task->targetFolder().value_or("");
    const double missing = double(size - partial.value_or(0));
    if ((partial && *partial == size) || FindSystemFolder::isDiskHasSpace(missing, folder, _session.freeSpace())) {
        _session.SaveTasks();
        return;
    }
    const uint32_t uid = task->uidValue();
    stopJobInEngine(uid);
    if (!_session.isShowMessageOnDiskIsFull()) {
        _session.SaveTasks();
        return;
    }
    const PromptAnswer answer = _prompt.ask({PromptStyle::Warning,
                                             "DiskSpaceAlertMessageText",
                                             Platform::localizedStringForKey("DiskSpaceAlertInformativeText"),
                                             {"OKButton", "RelocateButton"},
                                             std::nullopt});
    _session.setIsShowMessageOnDiskIsFull(false);
    if (answer.code == PromptAnswer::secondButton) {
        _session.relocateTask(task);
        _session.SaveTasks();
        return;
    }
    task->addErrorLogItem(_taskLogMessages.logTexts().diskFullItem());
    task->incErrCount();
    _session.setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
}

void TaskEvents::downloadupStateUpdatedHandler(const EngineEvent& event)
{
    if (const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event)))
        task->setIsSuportResumeValue(Values::numberOr(event, Key::state) != 0);
}

void TaskEvents::getRedirectUrlHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    task->setRedirectCount(task->redirectCount() + 1);
    if (task->redirectCount() >= redirectLimit) {
        // No answer: the worker's wait runs out and the stop ends the job.
        _session.singleTaskStop(uid);
        threadResumableErrorHandler(
            {std::string(EventsHandling::ThreadResumableErrorNotification),
             {{std::string(Key::uuid), uid}, {std::string(Key::status), int32_t(Exceptions::STATUS_RECEIVE_ERROR)}}});
        task->setRedirectCount(0);
        return;
    }
    std::vector<std::string> cookies;
    if (const std::optional<std::string> location = Values::text(event, Key::newlocation)) {
        const QUrl url(QString::fromStdString(*location), QUrl::TolerantMode);
        if (url.isValid() && !url.isEmpty()) {
            const std::string escaped = url.toEncoded().toStdString();
            task->setUrlRedirect(escaped);
            if (!task->isChangeFileNameValue()) {
                if (auto name = TaskNames::storedFileName(_tasker, lastPathComponent(url),
                                                          task->targetFolder().value_or(""), uid, redirectFallbackName))
                    task->setRedirectFile(*name);
            }
            cookies = cookiePieces(_credentials.getCookiesWithUrl(escaped));
        }
    }
    try {
        _engine.SetRedirectCookies(uid, cookies);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "SetRedirectCookies %u: %s", uid, error.what());
    }
}

void TaskEvents::updateContentTypeHandler(const EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    task->setContentType(Values::text(event, Key::contentType));
    task->saveInfoToFile();
}

void TaskEvents::contentDspositionHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    // Only the file-name parameter names the file.
    if (!task || Values::numberOr(event, Key::disposition_param_type, -1) != 0)
        return;
    const std::optional<std::string> param = Values::text(event, Key::param);
    if (!param)
        return;
    const std::string name = cleanDispositionName(*param);
    const std::optional<std::string> current = task->redirectFile();
    if ((task->targetFileName() == name && (!current || *current == name)) || task->isChangeFileNameValue())
        return;
    if (auto stored = TaskNames::storedFileName(_tasker, name, task->targetFolder().value_or(""), uid))
        task->setRedirectFile(*stored);
}

void TaskEvents::remoteValidatorKnownHandler(const EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    task->setValidator(Values::text(event, Key::validator).value_or(""));
    task->saveInfoToFile();
}
