/*
 * Supplies the bench on which a single HTTP worker runs without a thread manager. The recorder's
 * default mock actions turn handler calls into HttpEvent entries behind one mutex, and its queries
 * filter a copy of that list. The bench parses a URL into job parameters, lets the test edit them
 * and marks the job as running. ShortTimeouts changes the process-wide engine settings, so it must
 * outlive the workers that are to see its values.
 */
#include "HttpBench.h"

#include "support/TestData.h"

#include <ctime>

namespace TestSupport {

namespace {

// What the settings were before the first ShortTimeouts.
std::shared_ptr<const EngineSettingsValues> saved;

}  // namespace

HttpEventRecorder::HttpEventRecorder() {
  ON_CALL(*this, OnRemoteDateKnown).WillByDefault([this](uint32_t, const struct tm& date) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &date);
    Add({"OnRemoteDateKnown", date.tm_isdst, text, 0});
  });
  ON_CALL(*this, OnDownloadupStateUpdated).WillByDefault([this](uint32_t, bool state) {
    Add({"OnDownloadupStateUpdated", 0, {}, state});
  });
  ON_CALL(*this, OnStateContentTypeUpdated).WillByDefault([this](uint32_t, std::string_view type) {
    Add({"OnStateContentTypeUpdated", 0, std::string(type), 0});
  });
  ON_CALL(*this, OnProtocolSizeKnew).WillByDefault([this](uint32_t, int64_t size) {
    Add({"OnProtocolSizeKnew", 0, {}, size});
  });
  ON_CALL(*this, OnProtocolLogMsg)
      .WillByDefault([this](uint32_t, int32_t, int32_t code, std::string_view text, int32_t) {
        Add({"OnProtocolLogMsg", code, std::string(text), 0});
      });
  ON_CALL(*this, OnGetRedirectUrl).WillByDefault([this](uint32_t, std::string_view url, bool) {
    Add({"OnGetRedirectUrl", 0, std::string(url), 0});
    // Add has released the mutex by now, so the callback may itself query the recorded events.
    if (onRedirect) onRedirect(url);
  });
  ON_CALL(*this, OnContentDsposition).WillByDefault([this](uint32_t, int32_t, int32_t, std::string_view param) {
    Add({"OnContentDsposition", 0, std::string(param), 0});
  });
}

std::vector<HttpEvent> HttpEventRecorder::Named(std::string_view name) const {
  std::vector<HttpEvent> found;
  for (const HttpEvent& event : Events()) {
    if (event.name == name) found.push_back(event);
  }
  return found;
}

std::vector<std::string> HttpEventRecorder::LogTexts(int32_t code) const {
  std::vector<std::string> texts;
  for (const HttpEvent& event : Named("OnProtocolLogMsg")) {
    if (event.code == code) texts.push_back(event.text);
  }
  return texts;
}

ShortTimeouts::ShortTimeouts(int receiveMilliseconds) {
  saved = EngineSettings::Instance()->Snapshot();
  EngineSettings::Instance()->Update([receiveMilliseconds](EngineSettingsValues& v) {
    // The microseconds carry over into seconds: the default of 2000 ms becomes 2000000
    // microseconds, which ACE stores as 2 s.
    v.receiveTimeout = ACE_Time_Value(0, receiveMilliseconds * 1000);
    v.sendTimeout = ACE_Time_Value(2);
    v.connectTimeout = ACE_Time_Value(2);
  });
}

ShortTimeouts::~ShortTimeouts() {
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v = *saved; });
}

// The edit runs after parsing and after the target path is set, so it can override either.
// FileBytes keeps reading the bench's own path, even if the edit points the job elsewhere.
HttpBench::HttpBench(const std::string& url, const std::function<void(DownloadEntity&)>& edit) {
  DownloadEntity parameters;
  UrlParser::Parse(url, parameters, true);
  target = dir.pathOf("download.bin");
  parameters.targetPath = target;
  if (edit) edit(parameters);
  job = std::make_unique<StandInJob>(1, speedEvent, handler, parameters);
  job->StoreState(Manager::JOB_RUNNING);
}

std::string HttpBench::FileBytes() const { return ReadFileBytes(target); }

}  // namespace TestSupport
