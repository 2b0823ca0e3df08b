// The job-log events each HTTP worker raises at each step, with their texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HttpBench.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "support/ScriptedServer.h"

namespace {

using namespace TestSupport;
using namespace EventsHandling;
using namespace Exceptions;

enum class Kind { Parent, Resumed, Child };

struct Logged {
  int32_t code;
  std::string text;
  bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Logged& event) {
  return out << "{" << event.code << ", \"" << event.text << "\"}";
}

// What a log event's text is, in terms of the exchange it belongs to.
enum class Text {
  None,
  Peer,        // the host and port connected to
  Request,     // the request as the peer received it
  Answer,      // the answer's header through its blank line
  AnswerHead,  // the answer's header up to its blank line
  Target,      // the job's file
};

struct Step {
  int32_t code;
  Text text = Text::None;
  size_t exchange = 0;  // which connection's request or answer
};

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 10\r\n\r\n";
const std::string kRedirect = "HTTP/1.1 302 Found\r\nLocation: /g\r\nContent-Length: 0\r\n\r\n";
const std::string kPartial =
    "HTTP/1.1 206 Partial Content\r\nContent-Type: application/zip\r\nContent-Range: bytes 4-9/10\r\n"
    "Content-Length: 6\r\n\r\n";
const std::string kMissing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

TEST(HttpWorkerLog, EachStepLogsItsEventWithItsText) {
  const auto exchange = [](size_t i, int32_t answerCode, Text answer, bool viaProxy = false) {
    return std::vector<Step>{{JOBLOG_HTTP_CONNECTION_BEGINS},
                             {viaProxy ? JOBLOG_CONNECTING_PROXY : JOBLOG_CONNECTING, Text::Peer, i},
                             {viaProxy ? JOBLOG_CONNECTED_PROXY : JOBLOG_CONNECTED, Text::Peer, i},
                             {JOBLOG_HTTP_REQUEST_SENT, Text::Request, i},
                             {answerCode, answer, i}};
  };
  const auto join = [](std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<Step> started{{JOBLOG_WORKER_STARTED}};
  const std::vector<Step> ended{{JOBLOG_CONNECTION_CLOSED}, {JOBLOG_WORKER_FINISHED}};
  // The parent names the file it opens, and so does the job when it first opens it.
  const std::vector<Step> parentOpens{{JOBLOG_OPENING_FILE, Text::Target}, {JOBLOG_OPENING_FILE, Text::Target}};
  const std::vector<Step> jobOpens{{JOBLOG_OPENING_FILE, Text::Target}};

  struct Case {
    const char* name;
    Kind kind;
    std::vector<std::string> answers;  // one per connection
    bool viaProxy;
    int32_t status;
    std::vector<Step> log;
  };
  const Case cases[] = {
      {"parent",
       Kind::Parent,
       {kOk + "0123456789"},
       false,
       STATUS_DONE,
       join({started, exchange(0, JOBLOG_HTTP_GOOD_ANSWER, Text::Answer), parentOpens, ended})},
      {"parent through an HTTP proxy",
       Kind::Parent,
       {kOk + "0123456789"},
       true,
       STATUS_DONE,
       join({started, exchange(0, JOBLOG_HTTP_GOOD_ANSWER, Text::Answer, true), parentOpens, ended})},
      {"parent redirected",
       Kind::Parent,
       {kRedirect, kOk + "0123456789"},
       false,
       STATUS_DONE,
       join({started,
             exchange(0, JOBLOG_HTTP_REDIRECT, Text::AnswerHead),
             {{JOBLOG_CONNECTION_CLOSED}},
             exchange(1, JOBLOG_HTTP_GOOD_ANSWER, Text::Answer),
             parentOpens,
             ended})},
      {"parent refused",
       Kind::Parent,
       {kMissing},
       false,
       STATUS_PROTOCOL_ERROR,
       join({started, exchange(0, JOBLOG_HTTP_OTHER_ANSWER, Text::Answer), ended})},
      {"resumed",
       Kind::Resumed,
       {kPartial + "456789"},
       false,
       STATUS_DONE,
       join({started, exchange(0, JOBLOG_HTTP_GOOD_ANSWER, Text::Answer), {{JOBLOG_CHECKING_SIZE}}, jobOpens, ended})},
      {"child",
       Kind::Child,
       {kPartial + "456789"},
       false,
       STATUS_DONE,
       join({started, exchange(0, JOBLOG_HTTP_GOOD_ANSWER, Text::Answer), jobOpens, ended})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also brings back the settings the case changes.
    ShortTimeouts timeouts;
    std::vector<Script> scripts;
    for (const std::string& answer : c.answers) scripts.push_back({ReadUntil("\r\n\r\n"), Send(answer), Close()});
    ScriptedServer server(scripts);
    const std::string peer = "127.0.0.1:" + std::to_string(server.port());
    if (c.viaProxy) {
      EngineSettings::Instance()->SetHttpProxy(true, "127.0.0.1", server.port());
      EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.anyProxyEnabled = true; });
    }
    const std::string url = c.viaProxy ? "http://files.example:8080/d/f.zip" : "http://" + peer + "/d/f.zip";
    HttpBench bench(url, [&](DownloadEntity& p) {
      if (c.kind == Kind::Parent) return;
      p.fileSize = 10;
      p.downloadMap = {{4, 6}};
      p.contentType = "application/zip";
    });
    if (c.kind != Kind::Parent) bench.dir.writeFile("download.bin", std::string(10, 'S'));
    bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };

    const int32_t status = c.kind == Kind::Parent    ? bench.RunWorker<Threads::HttpParentThread>()
                           : c.kind == Kind::Resumed ? bench.RunWorker<Threads::HttpResumedThread>()
                                                     : bench.RunWorker<Threads::HttpChildThread>();
    EXPECT_EQ(status, c.status);
    ASSERT_TRUE(server.waitForFinished(c.answers.size()));

    std::vector<Logged> expected;
    for (const Step& step : c.log) {
      const std::string& answer = c.answers.at(step.exchange);
      const std::string header = answer.substr(0, answer.find("\r\n\r\n") + 4);
      std::string text;
      switch (step.text) {
        case Text::None:
          break;
        case Text::Peer:
          text = peer;
          break;
        case Text::Request:
          text = server.connection(step.exchange).received;
          break;
        case Text::Answer:
          text = header;
          break;
        case Text::AnswerHead:
          text = header.substr(0, header.size() - 4);
          break;
        case Text::Target:
          text = bench.target;
          break;
      }
      expected.push_back({step.code, text});
    }
    std::vector<Logged> logged;
    for (const HttpEvent& event : bench.handler.Named("OnProtocolLogMsg")) logged.push_back({event.code, event.text});
    EXPECT_EQ(logged, expected);
  }
}

}  // namespace
