#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "HttpBench.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/WorkerResult.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;
using namespace EventsHandling;
using Threads::HttpParentThread;
using std::chrono::milliseconds;

std::string Url(const ScriptedServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

TEST(HttpParentWorker, AsksForTheWholeFileAndReportsWhatTheAnswerSays) {
  ShortTimeouts timeouts;
  const std::string body = RandomBytes(1000, 3);
  ScriptedServer server({{ReadUntil("\r\n\r\n"),
                          Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: application/zip\r\n"
                               "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                               "Content-Disposition: attachment; filename=\"a b.zip\"\r\n"
                               "Set-Cookie: session=s3cret\r\n\r\n" +
                               body),
                          Close()}});
  const std::string port = std::to_string(server.port());
  HttpBench bench(Url(server, "/dir/file.zip"), [](DownloadEntity& p) {
    p.cookies = {"a=1", "b=2"};
    p.useAuthorization = true;
    p.user = "Aladdin";
    p.password = "open sesame";
  });

  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
  EXPECT_EQ(bench.FileBytes(), body);
  ASSERT_TRUE(server.waitForFinished(1));
  EXPECT_EQ(server.connection(0).received,
            "GET /dir/file.zip HTTP/1.1\r\nUser-Agent: Quorv Downloader\r\nHost: 127.0.0.1:" + port +
                "\r\nPragma: no-cache\r\nAccept: */*\r\nCookie: a=1;b=2\r\nConnection: close\r\n"
                "Cache-Control: no-cache\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                "Referer: http://127.0.0.1:" + port + "/dir/\r\n\r\n");

  std::vector<std::string> others;
  for (const HttpEvent& event : bench.handler.Events()) {
    if (event.name != "OnProtocolLogMsg") others.push_back(event.name + " " + event.text + " " + std::to_string(event.value));
  }
  EXPECT_EQ(others, (std::vector<std::string>{
                        "OnContentDsposition a b.zip 0", "OnRemoteDateKnown 1994-11-06 08:49:37 0",
                        "OnRemoteValidatorKnown Sun, 06 Nov 1994 08:49:37 GMT 0", "OnProtocolSizeKnew  1000",
                        "OnDownloadupStateUpdated  1", "OnStateContentTypeUpdated application/zip 0"}));
  EXPECT_EQ(bench.handler.Named("OnRemoteDateKnown").at(0).code, -1);  // daylight saving unknown

  // Secrets never reach the log.
  const std::string request = bench.handler.LogTexts(JOBLOG_HTTP_REQUEST_SENT).at(0);
  const std::string answer = bench.handler.LogTexts(JOBLOG_HTTP_GOOD_ANSWER).at(0);
  EXPECT_NE(request.find("Authorization: ***\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Cookie: ***\r\n"), std::string::npos) << request;
  EXPECT_NE(answer.find("Set-Cookie: ***\r\n"), std::string::npos) << answer;
  for (const HttpEvent& event : bench.handler.Events()) {
    for (const char* secret : {"QWxhZGRp", "a=1", "s3cret"}) EXPECT_EQ(event.text.find(secret), std::string::npos);
  }

  EXPECT_TRUE(bench.job->Resumable());
  EXPECT_EQ(bench.job->ExpectedSize(), 1000);
  EXPECT_EQ(bench.job->Downloaded(), 1000);
  EXPECT_EQ(bench.job->ContentType(), "application/zip");
  EXPECT_EQ(bench.job->Validator(), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_FALSE(bench.job->ActiveParameters().remoteDateUnknown);
}

TEST(HttpParentWorker, RemoteDateIsKnownOnlyFromAReadableLastModified) {
  ShortTimeouts timeouts;
  struct Case {
    std::string field;  // the Last-Modified line, if any
    std::string date;   // as the event gives it; empty: unknown
  };
  const Case cases[] = {
      {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "1994-11-06 08:49:37"},
      {"last-modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n", "1994-11-06 08:49:37"},
      {"", ""},
      {"Last-Modified: \r\n", ""},
      {"Last-Modified: yesterday\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ScriptedServer server(
        {{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\n" + c.field + "Content-Length: 2\r\n\r\nok"), Close()}});
    HttpBench bench(Url(server, "/f"));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
    const std::vector<HttpEvent> known = bench.handler.Named("OnRemoteDateKnown");
    EXPECT_EQ(bench.job->ActiveParameters().remoteDateUnknown, c.date.empty());
    EXPECT_EQ(bench.job->RemoteDate().is_not_a_date_time(), c.date.empty());
    if (c.date.empty()) {
      EXPECT_TRUE(known.empty());
    } else {
      ASSERT_EQ(known.size(), 1u);
      EXPECT_EQ(known[0].text, c.date);
    }
  }
}

TEST(HttpParentWorker, RemoteDateIsTheDateNginxGivesForTheFile) {
  ShortTimeouts timeouts;
  NginxPeer nginx;
  const std::string path = nginx.putFile("dated.bin", "dated");
  const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
  HttpBench bench(nginx.httpUrl("/dated.bin"));
  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
  const std::vector<HttpEvent> known = bench.handler.Named("OnRemoteDateKnown");
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].text, "2001-09-09 01:46:40");
  EXPECT_FALSE(bench.job->ActiveParameters().remoteDateUnknown);
}

TEST(HttpParentWorker, HeaderAndBodyMaySplitAnywhere) {
  ShortTimeouts timeouts;
  const std::string body = RandomBytes(300, 5);
  struct Case {
    const char* name;
    std::string response;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n" + body},
      {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 300\n\n" + body},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n12c\r\n" + body + "\r\n0\r\n\r\n"},
      {"chunked in pieces", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" + body.substr(0, 100) +
                                "\r\nc8;note=abc\r\n" + body.substr(100) + "\r\n0\r\nX-Trailer: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      ScriptedServer server({{ReadUntil("\r\n\r\n"), SendInPieces(c.response.substr(0, 90), piece, milliseconds(1)),
                              SendInPieces(c.response.substr(90), 64, milliseconds(1)), Close()}});
      HttpBench bench(Url(server, "/f"));
      EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
      EXPECT_EQ(bench.FileBytes(), body);
    }
  }
}

TEST(HttpParentWorker, OnlyACompleteBodyEndsWell) {
  ShortTimeouts timeouts(300);
  const std::string body = RandomBytes(1000, 9);
  const std::string sized = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    Script script;
    int32_t status;
    std::string written;  // the file's first bytes
    bool resumable;
    std::vector<DownloadNode> map;  // what is left to fetch
  };
  // A stalled server holds on for a minute: the receive time-out ends the stall.
  const Step stalled = Stall(std::chrono::minutes(1));
  // clang-format off
  const Case cases[] = {
      {"closed inside the header", {Send(sized.substr(0, 20)), Close()}, STATUS_RECEIVE_ERROR, "", false, {}},
      {"closed inside a sized body", {Send(sized + body.substr(0, 400)), Close()}, STATUS_RECEIVE_ERROR,
       body.substr(0, 400), true, {{400, 600}}},
      {"stalled inside a sized body", {Send(sized + body.substr(0, 400)), stalled},
       STATUS_RECEIVE_ERROR, body.substr(0, 400), true, {{400, 600}}},
      {"chunked cut before its last chunk", {Send(chunked + "190\r\n" + body.substr(0, 400) + "\r\n"), Close()},
       STATUS_RECEIVE_ERROR, body.substr(0, 400), false, {{400, -1}}},
      {"chunked with its last chunk", {Send(chunked + "3e8\r\n" + body + "\r\n0\r\n\r\n"), stalled},
       STATUS_DONE, body, false, {}},
      {"no length: the close ends it", {Send("HTTP/1.1 200 OK\r\n\r\n" + body), Close()}, STATUS_DONE, body, false, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script{ReadUntil("\r\n\r\n")};
    script.insert(script.end(), c.script.begin(), c.script.end());
    ScriptedServer server({script});
    HttpBench bench(Url(server, "/f"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(30000));
    if (!c.written.empty()) {
      EXPECT_EQ(bench.FileBytes().substr(0, c.written.size()), c.written);
    }
    EXPECT_EQ(bench.job->Resumable(), c.resumable);
    std::vector<DownloadNode> map;
    bench.job->GetDownloadMap(map);
    ASSERT_EQ(map.size(), c.map.size());
    for (size_t i = 0; i < map.size(); ++i) {
      EXPECT_EQ(map[i].start, c.map[i].start);
      EXPECT_EQ(map[i].length, c.map[i].length);
    }
  }
}

TEST(HttpParentWorker, AnswersOtherThanSuccessEndTheWorker) {
  ShortTimeouts timeouts;
  struct Case {
    std::string statusLine;
    int32_t status;
    int32_t errorCode;
    int32_t logged;  // the log event carrying the answer; -1 none
  };
  // A redirect's log event gives the header up to its blank line, the others through it.
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found", STATUS_PROTOCOL_ERROR, 404, JOBLOG_HTTP_OTHER_ANSWER},
      {"HTTP/1.1 500 Oops", STATUS_PROTOCOL_ERROR, 500, JOBLOG_HTTP_OTHER_ANSWER},
      {"HTTP/1.1 407 Proxy Authentication Required", STATUS_AUTH_REQUIRED, 407, JOBLOG_HTTP_OTHER_ANSWER},
      {"HTTP/1.1 304 Not Modified", STATUS_PROTOCOL_UNEXPECTED_RESPONSE, 304, -1},
      {"HTTP/1.1 308 Permanent Redirect", STATUS_PROTOCOL_UNEXPECTED_RESPONSE, 308, -1},
      {"HTTP/1.1 2x0 OK", STATUS_PROTOCOL_UNEXPECTED_RESPONSE, 0, JOBLOG_HTTP_OTHER_ANSWER},
      {"SSH-2.0-OpenSSH_9.2", STATUS_PROTOCOL_UNEXPECTED_RESPONSE, 0, JOBLOG_HTTP_OTHER_ANSWER},
      {"HTTP/1.1 302 Found", STATUS_PARSE_ERROR, 302, JOBLOG_HTTP_REDIRECT},  // "Location-Hint" is no Location
      // A part of the file answers no request for all of it.
      {"HTTP/1.1 206 Partial Content", STATUS_PROTOCOL_UNEXPECTED_RESPONSE, 206, JOBLOG_HTTP_OTHER_ANSWER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statusLine);
    const std::string header = c.statusLine + "\r\nLocation-Hint: /x\r\nContent-Length: 0\r\n\r\n";
    ScriptedServer server({{ReadUntil("\r\n\r\n"), Send(header), Close()}});
    HttpBench bench(Url(server, "/f"));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    EXPECT_FALSE(std::filesystem::exists(bench.target));
    if (c.logged != -1) {
      const std::string text = c.logged == JOBLOG_HTTP_REDIRECT ? header.substr(0, header.size() - 4) : header;
      EXPECT_EQ(bench.handler.LogTexts(c.logged), std::vector<std::string>{text});
    }
  }
}

// Each refusal names the value that holds the line break.
TEST(HttpParentWorker, LineBreaksInOutsideValuesAreNeverSent) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    std::function<void(DownloadEntity&)> edit;
    int32_t status;
  };
  const Case cases[] = {
      {"path", [](DownloadEntity& p) { p.object = "a\r\nX-Injected: 1\r\n"; }, STATUS_LINE_BREAK_IN_ADDRESS},
      {"referrer", [](DownloadEntity& p) { p.referrer = "http://x/\r\nX-Injected: 1"; }, STATUS_LINE_BREAK_IN_REFERRER},
      {"cookie", [](DownloadEntity& p) { p.cookies = {"a=1\nX-Injected: 1"}; }, STATUS_LINE_BREAK_IN_COOKIE},
      {"user name",
       [](DownloadEntity& p) {
         p.useAuthorization = true;
         p.user = "u\r\nX-Injected: 1";
         p.password = "pw";
       },
       STATUS_LINE_BREAK_IN_USER_NAME},
      {"password",
       [](DownloadEntity& p) {
         p.useAuthorization = true;
         p.user = "u";
         p.password = std::string("p\0w", 3);
       },
       STATUS_LINE_BREAK_IN_PASSWORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), Close()}});
    HttpBench bench(Url(server, "/f"), c.edit);
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_EQ(Threads::ClassifyResult(c.status), Threads::ResultClass::Critical) << "never retried";
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, "");
    EXPECT_TRUE(bench.handler.LogTexts(JOBLOG_HTTP_REQUEST_SENT).empty());
  }
}

TEST(HttpParentWorker, TheBodysFramingAloneDecidesItsLength) {
  ShortTimeouts timeouts;
  const std::string body = RandomBytes(500, 31);
  const std::string chunks = "1f4\r\n" + body + "\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string fields;
    std::string payload;
    int64_t size;  // as the job learns it; 0: unknown
  };
  const Case cases[] = {
      {"chunked beside a longer length", "Transfer-Encoding: chunked\r\nContent-Length: 1000\r\n", chunks, 0},
      {"chunked beside a shorter length", "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n", chunks, 0},
      {"the same length twice", "Content-Length: 500\r\nContent-Length: 500\r\n", body, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(
        {{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n" + c.payload), Close()}});
    HttpBench bench(Url(server, "/f"));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
    EXPECT_EQ(bench.FileBytes(), body);
    EXPECT_EQ(bench.job->ExpectedSize(), c.size);
    EXPECT_EQ(bench.job->Resumable(), c.size > 0);
    EXPECT_EQ(bench.handler.Named("OnProtocolSizeKnew").size(), c.size > 0 ? 1u : 0u);
  }
}

TEST(HttpParentWorker, AnswersThatCannotBeReadEndAsMalformed) {
  ShortTimeouts timeouts;
  // Within the header limit, beyond anything a sane server sends in one field.
  const std::string endless(512 * 1024, 'a');
  struct Case {
    const char* name;
    std::string header;
    int32_t errorCode;
  };
  const Case cases[] = {
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n", 0},
      {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 20\r\n", 0},
      {"endless file name",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Disposition: attachment; filename=" + endless + "\r\n", 0},
      {"endless redirect", "HTTP/1.1 302 Found\r\nLocation: /" + endless + "\r\n", 302},
      {"redirect to a port beyond 65535", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:99999/f\r\n", 302},
      {"redirect to no server", "HTTP/1.1 302 Found\r\nLocation: http:///f\r\n", 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({{ReadUntil("\r\n\r\n"), Send(c.header + "\r\nok"), Close()}});
    HttpBench bench(Url(server, "/f"));
    bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_PARSE_ERROR);
    EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    EXPECT_FALSE(std::filesystem::exists(bench.target));
    EXPECT_EQ(server.connectionCount(), 1u);
  }
}

TEST(HttpParentWorker, AHeaderThatNeverEndsIsGivenUp) {
  ShortTimeouts timeouts(400);
  std::string padding;
  while (padding.size() <= 1024 * 1024) padding += "X-Padding: " + std::string(100, 'p') + "\r\n";
  struct Case {
    const char* name;
    Script script;
    int32_t status;
  };
  const Case cases[] = {
      // Each byte well within the receive time-out, the whole header far beyond it.
      {"a byte at a time",
       {SendInPieces("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Slow: 1\r\n\r\nok", 1, milliseconds(100))},
       STATUS_RECEIVE_ERROR},
      {"more than a mebibyte",
       {Send("HTTP/1.1 200 OK\r\n" + padding), Stall(milliseconds(3000))},
       STATUS_PROTOCOL_UNEXPECTED_RESPONSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script{ReadUntil("\r\n\r\n")};
    script.insert(script.end(), c.script.begin(), c.script.end());
    ScriptedServer server({script});
    HttpBench bench(Url(server, "/f"));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_FALSE(std::filesystem::exists(bench.target));
  }
}

TEST(HttpParentWorker, OnlyASuccessfulAnswerDescribesTheFile) {
  ShortTimeouts timeouts;
  ScriptedServer server([](const std::string& request, size_t) {
    if (request.starts_with("GET /f ")) {
      return Script{Send("HTTP/1.1 302 Found\r\nLocation: /g\r\nContent-Length: 5000\r\nContent-Type: text/html\r\n"
                         "Content-Disposition: attachment; filename=\"moved.html\"\r\n\r\n"),
                    Close()};
    }
    return Script{Send("HTTP/1.1 200 OK\r\n\r\nok"), Close()};
  });
  HttpBench bench(Url(server, "/f"));
  bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };
  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
  EXPECT_EQ(bench.FileBytes(), "ok");
  EXPECT_EQ(bench.job->ExpectedSize(), 0);
  EXPECT_FALSE(bench.job->Resumable());
  EXPECT_EQ(bench.job->ContentType(), "");
  for (const char* event : {"OnProtocolSizeKnew", "OnStateContentTypeUpdated", "OnContentDsposition"}) {
    EXPECT_TRUE(bench.handler.Named(event).empty()) << event;
  }
}

// The fragment and the user information are the client's own: neither reaches the request line or the Referer.
TEST(HttpParentWorker, NeitherTheFragmentNorUserInformationIsSent) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    std::string path;  // of the job's URL
    std::function<void(DownloadEntity&)> edit;
    std::string referer;  // "@" is the server's address
  };
  const Case cases[] = {
      {"in the URL", "/dir/f.zip#part/2", {}, "@/dir/"},
      {"in parameters made elsewhere", "/dir/f.zip",
       [](DownloadEntity& p) {
         p.url += "#part/2";
         p.object += "#part/2";
       },
       "@/dir/"},
      {"in the referrer", "/dir/f.zip", [](DownloadEntity& p) { p.referrer = "http://site.example/page#comments"; },
       "http://site.example/page"},
      {"a user in the URL", "/dir/f.zip", [](DownloadEntity& p) { p.url.insert(p.url.find("://") + 3, "alice@"); },
       "@/dir/"},
      {"a user and password in the URL", "/dir/f.zip",
       [](DownloadEntity& p) { p.url.insert(p.url.find("://") + 3, "alice:pw@"); }, "@/dir/"},
      {"a user and password in the referrer", "/dir/f.zip",
       [](DownloadEntity& p) { p.referrer = "https://bob:pw@site.example:8443/page?q=a@b#c@d"; },
       "https://site.example:8443/page?q=a@b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Close()}});
    HttpBench bench(Url(server, c.path), c.edit);
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
    ASSERT_TRUE(server.waitForFinished(1));
    const std::string request = server.connection(0).received;
    EXPECT_TRUE(request.starts_with("GET /dir/f.zip HTTP/1.1\r\n")) << request;
    std::string referer = c.referer;
    if (referer.starts_with('@')) referer.replace(0, 1, Url(server, ""));
    EXPECT_NE(request.find("\r\nReferer: " + referer + "\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find('#'), std::string::npos) << request;
    EXPECT_EQ(request.find("alice"), std::string::npos) << request;
    EXPECT_EQ(request.find("bob"), std::string::npos) << request;
  }
}

// Another worker's redirect changes the job's active server just before this worker connects.
class WorkerOvertakenByARedirect : public HttpParentThread {
 public:
  using HttpParentThread::HttpParentThread;

  void Connect(const ACE_INET_Addr& address, Sockets::Generic_Socket_Stream& stream,
               Sockets::Generic_Socket_Connector& connector, bool useProxy) override {
    DownloadEntity elsewhere = job.ActiveParameters();
    elsewhere.server = "elsewhere.invalid";
    job.SetPending(elsewhere);
    job.SetPendingActive(true);
    HttpParentThread::Connect(address, stream, connector, useProxy);
  }
};

TEST(HttpParentWorker, ConnectsAsItsOwnRequestSaysAfterARedirect) {
  ShortTimeouts timeouts;
  NginxOptions options;
  options.https = true;
  options.redirects = {{"/old", 302, "/a.bin"}};
  NginxPeer nginx(options);
  nginx.putFile("a.bin", "content");
  EngineSettings::Instance()->Update([&](EngineSettingsValues& v) { v.tlsCaFile = nginx.certificates().caFile(); });
  HttpBench bench(nginx.httpsUrl("/old", "localhost"));
  bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };

  // The certificate is checked against the server this worker asked for, not the one active meanwhile.
  EXPECT_EQ(bench.RunWorker<WorkerOvertakenByARedirect>(), STATUS_DONE);
  EXPECT_EQ(bench.FileBytes(), "content");
  const std::string server = "localhost:" + std::to_string(nginx.httpsPort());
  EXPECT_EQ(bench.handler.LogTexts(JOBLOG_CONNECTING), (std::vector<std::string>{server, server}));
  const std::vector<std::string> lines = nginx.accessLog(2);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_TRUE(line.ends_with(" sni=\"localhost\"")) << line;
}

}  // namespace
