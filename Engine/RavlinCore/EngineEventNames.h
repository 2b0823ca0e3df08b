#pragma once

#include <string_view>

// The names of the events UiHandlerFactory posts (EngineEvents.h) and of their user-info keys. The strings
// are the application's contract with the engine, misspellings included: never change one.
//
// Each event below lists its keys in the order they come in EngineEvent::info, with the C++ type of each
// value (the alternatives of EngineValue). Texts are UTF-8; a text the engine could not decode is absent,
// and so is every key after it. Job ids ("uuid") are uint32_t.

namespace EventsHandling {

// User-info keys, each a constant of its own spelling.
namespace Key {
inline constexpr std::string_view uuid = "uuid";
inline constexpr std::string_view state = "state";
inline constexpr std::string_view status = "status";
inline constexpr std::string_view seconds = "seconds";
inline constexpr std::string_view filesize = "filesize";
inline constexpr std::string_view actuallyloaded = "actuallyloaded";
inline constexpr std::string_view order = "order";
inline constexpr std::string_view loaded = "loaded";
inline constexpr std::string_view speed = "speed";
inline constexpr std::string_view prgvect = "prgvect";
inline constexpr std::string_view size_per_loop = "size_per_loop";
inline constexpr std::string_view rest_distance = "rest_distance";
inline constexpr std::string_view map = "map";
inline constexpr std::string_view length = "length";
inline constexpr std::string_view start = "start";
inline constexpr std::string_view rest_size = "rest_size";
inline constexpr std::string_view validator = "validator";
inline constexpr std::string_view contentType = "contentType";
inline constexpr std::string_view FileSize = "FileSize";
inline constexpr std::string_view orderid = "orderid";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view success = "success";
inline constexpr std::string_view msg = "msg";
inline constexpr std::string_view response = "response";
inline constexpr std::string_view threadtype = "threadtype";
inline constexpr std::string_view internalerr = "internalerr";
inline constexpr std::string_view what = "what";
inline constexpr std::string_view where = "where";
inline constexpr std::string_view errcode = "errcode";
inline constexpr std::string_view fileList = "fileList";
inline constexpr std::string_view filename = "filename";
inline constexpr std::string_view size = "size";
inline constexpr std::string_view date = "date";
inline constexpr std::string_view isFolder = "isFolder";
inline constexpr std::string_view newlocation = "newlocation";
inline constexpr std::string_view disposition_type = "disposition_type";
inline constexpr std::string_view disposition_param_type = "disposition_param_type";
inline constexpr std::string_view param = "param";
inline constexpr std::string_view critical = "critical";
inline constexpr std::string_view lines = "lines";
inline constexpr std::string_view stopped = "stopped";
}  // namespace Key

// uuid; state (int32_t): the job's state once added, 1, 5 or 6.
inline constexpr std::string_view JobAddedNotification = "JobAddedNotification";

// uuid; status (bool): always true.
inline constexpr std::string_view JobDeletedNotification = "JobDeletedNotification";

// uuid; status (bool): always true.
inline constexpr std::string_view JobStoppedNotification = "JobStoppedNotification";

// uuid; status (bool). The engine never sends it.
inline constexpr std::string_view JobNeedResumeNotification = "JobNeedResumeNotification";

// uuid; status (bool): always true.
inline constexpr std::string_view JobResumedNotification = "JobResumedNotification";

// uuid; seconds (int64_t): active time; filesize (int64_t): the expected size; actuallyloaded (int64_t):
// the bytes downloaded.
inline constexpr std::string_view JobCompletedNotification = "JobCompletedNotification";

// uuid; order (int32_t): the number of a worker that ended, whatever its result. Comes before any job event
// that worker's end causes.
inline constexpr std::string_view ThreadSuccessNotification = "ThreadSuccessNotification";

// Once a second per running job. uuid; loaded (int64_t); speed (int64_t): average bytes per second of this
// run; prgvect (EngineArray): per worker {order (int32_t), size_per_loop (int64_t): bytes in the last
// second, rest_distance (int64_t): always 0}; map (EngineArray): the ranges still missing {length (int64_t),
// start (int64_t)}; rest_size (int64_t): bytes remaining, -1 while the job cannot be continued from ranges.
inline constexpr std::string_view UpdateJobProgressNotification = "UpdateJobProgressNotification";

// uuid; validator (std::string): the ETag or Last-Modified of the version the job's bytes come from, empty
// when the server names none. Keep it with the job's map and give it back when the job is resumed.
inline constexpr std::string_view RemoteValidatorKnownNotification = "RemoteValidatorKnownNotification";

// uuid; state (bool): whether the server resumes (ranges or REST).
inline constexpr std::string_view DownloadupStateUpdatedHandler = "DownloadupStateUpdatedHandler";

// uuid; contentType (std::string).
inline constexpr std::string_view StateContentTypeUpdatedNotification = "StateContentTypeUpdatedNotification";

// uuid; FileSize (int64_t). Sent by a job's first worker when it learns the file's size.
inline constexpr std::string_view ProtocolSizeKnewNotification = "ProtocolSizeKnewNotification";

// A line for the job's log. uuid; orderid (int32_t): the worker; type (int32_t): a JobLogEvent
// (EventHandler.h); success (bool): always true; msg (std::string): empty when there is none; response
// (int32_t): the same as type.
inline constexpr std::string_view ProtocolLogMsgNotification = "ProtocolLogMsgNotification";

// uuid; threadtype (int32_t): 1 a job's first worker, 2 a child; internalerr (int32_t): always 0.
inline constexpr std::string_view SpawnThreadFailNotification = "SpawnThreadFailNotification";

// uuid.
inline constexpr std::string_view StartParentThreadNotification = "StartParentThreadNotification";

// uuid. The engine never sends it.
inline constexpr std::string_view StartResumedThreadNotification = "StartResumedThreadNotification";

// uuid; orderid (int32_t): the new worker's number.
inline constexpr std::string_view StartChildThreadNotification = "StartChildThreadNotification";

// No uuid. what (int32_t): the exception's code, 0 when it has none; where (std::string): its text.
inline constexpr std::string_view SvcManagerExceptionNotification = "SvcManagerExceptionNotification";

// The job failed. uuid; order (int32_t): the last worker; status (int32_t): its WorkerStatus (Exceptions.h);
// errcode (int32_t): the job's last server reply code or system error.
inline constexpr std::string_view ThreadCriticalErrorNotification = "ThreadCriticalErrorNotification";

// A retry is scheduled. uuid; order (int32_t); status (int32_t): as above.
inline constexpr std::string_view ThreadResumableErrorNotification = "ThreadResumableErrorNotification";

// A run that failed before it got anywhere, in place of its StartParentThreadNotification, log lines,
// ThreadSuccessNotification, progress and error. uuid; order (int32_t): the worker that ended; status
// (int32_t); errcode (int32_t): as ThreadCriticalErrorNotification's, 0 for a retry; critical (bool): the job
// failed (as ThreadCriticalErrorNotification), else a retry is scheduled (as ThreadResumableErrorNotification);
// loaded (int64_t): the job's bytes as the run's end reported them, -1 when it reported none; lines
// (EngineArray): the run's log lines {orderid (int32_t), type (int32_t), msg (std::string)}, a text that cannot
// be decoded absent; map (EngineArray): the ranges still missing, as UpdateJobProgressNotification's, absent
// when the run's end reported none; stopped (bool): the run ended in the job's stop (as JobStoppedNotification)
// and not in an error, critical false.
inline constexpr std::string_view JobRunFailedNotification = "JobRunFailedNotification";

// The URL names an FTP folder. uuid; fileList (EngineArray): per entry {filename (std::string), size
// (int64_t), date (EngineDate), isFolder (bool)}.
inline constexpr std::string_view UpdateFtpFolderListNotification = "UpdateFtpFolderListNotification";

// uuid; newlocation (std::string). The worker then waits up to 7 seconds for ThreadManager::SetRedirectCookies.
inline constexpr std::string_view GetRedirectUrlNotification = "GetRedirectUrlNotification";

// uuid; disposition_type (int32_t) and disposition_param_type (int32_t): 0 and 0, a file name; param
// (std::string): that name as the server gave it, to be made safe before it becomes a path.
inline constexpr std::string_view ContentDspositionNotification = "ContentDspositionNotification";

// No user info: the engine has shut down.
inline constexpr std::string_view OnTerminationCompliteNotification = "OnTerminationCompliteNotification";

// uuid. Never sent while IsThreadCreationLimited answers false, as UiHandlerFactory's does.
inline constexpr std::string_view OnThreadCreateLimitatioNotification = "OnThreadCreateLimitatioNotification";

}  // namespace EventsHandling
