#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RavlinCore/EngineEvents.h"

namespace EventsHandling {

// Shows every value with its kind, so a failure tells which key or kind differs.
void PrintTo(const EngineDictionary& info, std::ostream* out);

void PrintTo(const EngineValue& value, std::ostream* out) {
  struct Printer {
    std::ostream* out;
    void operator()(int32_t v) const { *out << "int32 " << v; }
    void operator()(uint32_t v) const { *out << "uint32 " << v; }
    void operator()(int64_t v) const { *out << "int64 " << v; }
    void operator()(bool v) const { *out << "bool " << (v ? "true" : "false"); }
    void operator()(const std::string& v) const { *out << "text \"" << v << '"'; }
    void operator()(const EngineArray& v) const {
      *out << "array [";
      for (const EngineDictionary& d : v) PrintTo(d, out);
      *out << "]";
    }
    void operator()(EngineDate v) const {
      *out << "date " << std::chrono::system_clock::to_time_t(v);
    }
  };
  std::visit(Printer{out}, value);
}

void PrintTo(const EngineDictionary& info, std::ostream* out) {
  *out << "{";
  for (const EngineEntry& entry : info) {
    *out << entry.key << ": ";
    PrintTo(entry.value, out);
    *out << "; ";
  }
  *out << "}";
}

void PrintTo(const EngineEvent& event, std::ostream* out) {
  *out << event.name << ' ';
  PrintTo(event.info, out);
}

}  // namespace EventsHandling

namespace {

using namespace EventsHandling;

constexpr uint32_t kJob = 4000000001u;  // above INT32_MAX: "uuid" must stay unsigned

std::chrono::system_clock::time_point LocalDate(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

struct Recorder {
  std::vector<EngineEvent> events;
  std::unique_ptr<AbstractHandlerFactory> handler =
      CreateUiHandlerFactory([this](EngineEvent&& event) { events.push_back(std::move(event)); });
};

struct Case {
  const char* label;
  std::function<void(AbstractHandlerFactory&)> call;
  EngineEvent expected;
};

void ExpectEvents(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder recorder;
    c.call(*recorder.handler);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0], c.expected);
  }
}

EngineDictionary Uuid() { return {{"uuid", kJob}}; }

// Names and keys are written out, not taken from EngineEventNames.h: the application observes them by
// these strings, misspellings included.
TEST(EngineEventsTest, EveryEventHasItsNameKeysAndKinds) {
  const std::vector<Case> cases = {
      {"added",
       [](auto& h) { h.OnJobAdded(kJob, 5); },
       {"JobAddedNotification", {{"uuid", kJob}, {"state", int32_t{5}}}}},
      {"deleted",
       [](auto& h) { h.OnJobDeleted(kJob, true); },
       {"JobDeletedNotification", {{"uuid", kJob}, {"status", true}}}},
      {"stopped",
       [](auto& h) { h.OnJobStopped(kJob, true); },
       {"JobStoppedNotification", {{"uuid", kJob}, {"status", true}}}},
      {"need resume",
       [](auto& h) { h.OnJobNeedResume(kJob, false); },
       {"JobNeedResumeNotification", {{"uuid", kJob}, {"status", false}}}},
      {"resumed",
       [](auto& h) { h.OnJobResumed(kJob, true); },
       {"JobResumedNotification", {{"uuid", kJob}, {"status", true}}}},
      {"completed",
       [](auto& h) {
         h.OnJobCompleted(kJob, {12, 5000000000, 4999999000});
       },
       {"JobCompletedNotification",
        {{"uuid", kJob},
         {"seconds", int64_t{12}},
         {"filesize", int64_t{5000000000}},
         {"actuallyloaded", int64_t{4999999000}}}}},
      {"thread success",
       [](auto& h) { h.OnThreadSuccess(kJob, 2, false); },
       {"ThreadSuccessNotification", {{"uuid", kJob}, {"order", int32_t{2}}}}},
      {"progress",
       [](auto& h) {
         h.OnUpdateJobProgress(kJob, 300, 700, {{0, 100, 0}, {1, 50, 0}}, {{10, 20}, {40, -1}}, 150);
       },
       {"UpdateJobProgressNotification",
        {{"uuid", kJob},
         {"loaded", int64_t{700}},
         {"speed", int64_t{150}},
         {"prgvect",
          EngineArray{{{"order", int32_t{0}}, {"size_per_loop", int64_t{100}}, {"rest_distance", int64_t{0}}},
                      {{"order", int32_t{1}}, {"size_per_loop", int64_t{50}}, {"rest_distance", int64_t{0}}}}},
         {"map", EngineArray{{{"length", int64_t{20}}, {"start", int64_t{10}}},
                             {{"length", int64_t{-1}}, {"start", int64_t{40}}}}},
         {"rest_size", int64_t{300}}}}},
      {"resuming supported",
       [](auto& h) { h.OnDownloadupStateUpdated(kJob, true); },
       {"DownloadupStateUpdatedHandler", {{"uuid", kJob}, {"state", true}}}},
      {"content type",
       [](auto& h) { h.OnStateContentTypeUpdated(kJob, "application/zip"); },
       {"StateContentTypeUpdatedNotification", {{"uuid", kJob}, {"contentType", std::string("application/zip")}}}},
      {"validator",
       [](auto& h) { h.OnRemoteValidatorKnown(kJob, "\"3b9aca00-3e8\""); },
       {"RemoteValidatorKnownNotification", {{"uuid", kJob}, {"validator", std::string("\"3b9aca00-3e8\"")}}}},
      {"size",
       [](auto& h) { h.OnProtocolSizeKnew(kJob, 5000000000); },
       {"ProtocolSizeKnewNotification", {{"uuid", kJob}, {"FileSize", int64_t{5000000000}}}}},
      {"log with text",
       [](auto& h) { h.OnProtocolLogMsg(kJob, 2, JOBLOG_HTTP_REQUEST_SENT, "GET / HTTP/1.1", 0); },
       {"ProtocolLogMsgNotification",
        {{"uuid", kJob},
         {"orderid", int32_t{2}},
         {"type", int32_t{10}},
         {"success", true},
         {"msg", std::string("GET / HTTP/1.1")},
         {"response", int32_t{10}}}}},
      {"log without text",
       [](auto& h) { h.OnProtocolLogMsg(kJob, -1, JOBLOG_WORKER_FINISHED, {}, 0); },
       {"ProtocolLogMsgNotification",
        {{"uuid", kJob},
         {"orderid", int32_t{-1}},
         {"type", int32_t{7}},
         {"success", true},
         {"msg", std::string()},
         {"response", int32_t{7}}}}},
      {"spawn failed",
       [](auto& h) { h.OnSpawnThreadFail(kJob, 2, 0); },
       {"SpawnThreadFailNotification", {{"uuid", kJob}, {"threadtype", int32_t{2}}, {"internalerr", int32_t{0}}}}},
      {"parent started", [](auto& h) { h.OnStartParentThread(kJob); }, {"StartParentThreadNotification", Uuid()}},
      {"resumed started", [](auto& h) { h.OnStartResumedThread(kJob); }, {"StartResumedThreadNotification", Uuid()}},
      {"child started",
       [](auto& h) { h.OnStartChildThread(kJob, 3); },
       {"StartChildThreadNotification", {{"uuid", kJob}, {"orderid", int32_t{3}}}}},
      {"manager exception",
       [](auto& h) { h.OnSvcManagerException("core exception", 0); },
       {"SvcManagerExceptionNotification", {{"what", int32_t{0}}, {"where", std::string("core exception")}}}},
      {"critical error",
       [](auto& h) { h.OnThreadCriticalError(kJob, 1, 3, 111); },
       {"ThreadCriticalErrorNotification",
        {{"uuid", kJob}, {"order", int32_t{1}}, {"status", int32_t{3}}, {"errcode", int32_t{111}}}}},
      {"resumable error",
       [](auto& h) { h.OnThreadResumableError(kJob, 1, 5); },
       {"ThreadResumableErrorNotification", {{"uuid", kJob}, {"order", int32_t{1}}, {"status", int32_t{5}}}}},
      {"ftp listing",
       [](auto& h) {
         h.OnUpdateFtpFolderList(kJob, {{"a.bin", 10, "Jan 12 2020"}});
       },
       {"UpdateFtpFolderListNotification",
        {{"uuid", kJob},
         {"fileList", EngineArray{{{"filename", std::string("a.bin")},
                                   {"size", int64_t{10}},
                                   {"isFolder", false},
                                   {"date", LocalDate(2020, 1, 12)}}}}}}},
      {"redirect",
       [](auto& h) { h.OnGetRedirectUrl(kJob, "http://host/next", true); },
       {"GetRedirectUrlNotification", {{"uuid", kJob}, {"newlocation", std::string("http://host/next")}}}},
      {"disposition",
       [](auto& h) { h.OnContentDsposition(kJob, 0, 0, "report.pdf"); },
       {"ContentDspositionNotification",
        {{"uuid", kJob},
         {"disposition_type", int32_t{0}},
         {"disposition_param_type", int32_t{0}},
         {"param", std::string("report.pdf")}}}},
      {"termination", [](auto& h) { h.OnTerminationComplite(); }, {"OnTerminationCompliteNotification", {}}},
      {"creation limited",
       [](auto& h) { h.OnThreadCreateLimitatio(kJob); },
       {"OnThreadCreateLimitatioNotification", Uuid()}},
  };
  ExpectEvents(cases);
}

TEST(EngineEventsTest, QuestionsAnswerNoAndQuietCallsPostNothing) {
  Recorder recorder;
  AbstractHandlerFactory& h = *recorder.handler;
  std::string user = "keep", password = "keep";
  EXPECT_FALSE(h.RequestCredentials(kJob, user, password));
  EXPECT_EQ(user, "keep");
  EXPECT_EQ(password, "keep");
  EXPECT_FALSE(h.IsThreadCreationLimited(kJob, 2));
  h.OnJobNoChange(kJob);
  h.OnRemoteDateKnown(kJob, std::tm{});
  h.OnGetRedirectUrl(kJob, "http://host/next", false);
  EXPECT_TRUE(recorder.events.empty());
}

// A text that cannot be decoded ends the user info before its key; other texts are decoded to UTF-8.
TEST(EngineEventsTest, TextsAreDecodedAndAnUndecodableOneEndsTheInfo) {
  const std::string cyrillicCp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2.txt";
  const std::vector<Case> cases = {
      {"log text not UTF-8",
       [](auto& h) { h.OnProtocolLogMsg(kJob, 0, 15, "226 \xff", 0); },
       {"ProtocolLogMsgNotification",
        {{"uuid", kJob}, {"orderid", int32_t{0}}, {"type", int32_t{15}}, {"success", true}}}},
      {"redirect with a raw non-ASCII byte",
       [](auto& h) { h.OnGetRedirectUrl(kJob, "http://h/caf\xc3\xa9", true); },
       {"GetRedirectUrlNotification", Uuid()}},
      {"redirect with an escape",
       [](auto& h) { h.OnGetRedirectUrl(kJob, "http://h/caf\\u00e9", true); },
       {"GetRedirectUrlNotification", {{"uuid", kJob}, {"newlocation", std::string("http://h/caf\xc3\xa9")}}}},
      {"exception text not UTF-8",
       [](auto& h) { h.OnSvcManagerException("\xc3(", 4); },
       {"SvcManagerExceptionNotification", {{"what", int32_t{4}}}}},
      {"disposition name not UTF-8",
       [](auto& h) { h.OnContentDsposition(kJob, 0, 0, "r\xe9sum\xe9.pdf"); },
       {"ContentDspositionNotification",
        {{"uuid", kJob}, {"disposition_type", int32_t{0}}, {"disposition_param_type", int32_t{0}}}}},
      {"content type in Latin-1",
       [](auto& h) { h.OnStateContentTypeUpdated(kJob, "text/plain; name=\xe9"); },
       {"StateContentTypeUpdatedNotification",
        {{"uuid", kJob}, {"contentType", std::string("text/plain; name=\xc3\xa9")}}}},
      {"ftp names: UTF-8, Windows-1251, undecodable; a bad date",
       [&](auto& h) {
         h.OnUpdateFtpFolderList(kJob, {{"\xd0\x9f.txt", 1, "2020-01-12 00:00"},
                                        {cyrillicCp1251, 2, "01-12-20 12:00AM"},
                                        {"bad\x98", 3, "Jan 12 2020"},
                                        {"late.bin", 4, "yesterday"}});
       },
       {"UpdateFtpFolderListNotification",
        {{"uuid", kJob},
         {"fileList",
          EngineArray{{{"filename", std::string("\xd0\x9f.txt")},
                       {"size", int64_t{1}},
                       {"isFolder", false},
                       {"date", LocalDate(2020, 1, 12)}},
                      {{"filename", std::string("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt")},
                       {"size", int64_t{2}},
                       {"isFolder", false},
                       {"date", LocalDate(2020, 1, 12)}},
                      {},
                      {{"filename", std::string("late.bin")}, {"size", int64_t{4}}, {"isFolder", false}}}}}}},
  };
  ExpectEvents(cases);
}

}  // namespace
