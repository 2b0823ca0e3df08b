#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HttpBench.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "support/ScriptedServer.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;
using Threads::HttpChildThread;
using Threads::HttpParentThread;
using Threads::HttpResumedThread;

std::string Base(const ScriptedServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// The value of a header line in a request text; empty when it is absent.
std::string HeaderOf(const std::string& request, const std::string& name) {
  const size_t start = request.find("\r\n" + name + ": ");
  if (start == std::string::npos) return {};
  const size_t value = start + name.size() + 4;
  return request.substr(value, request.find("\r\n", value) - value);
}

Script Answer(const std::string& header, const std::string& body = {}) { return {Send(header + "\r\n" + body), Close()}; }

// The whole of body, as a part when a part was asked for.
Script AnswerWith(const std::string& request, const std::string& body) {
  if (request.find("\r\nRange: bytes=0-\r\n") == std::string::npos) {
    return Answer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n", body);
  }
  return Answer("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-999/1000\r\nContent-Length: 1000\r\n", body);
}

TEST(HttpRedirectWorker, LocationIsResolvedAgainstTheRequestedUrl) {
  ShortTimeouts timeouts;
  struct Case {
    int code;
    std::string location;  // "@PORT@" is the server's port
    std::string path;      // asked for next
  };
  const Case cases[] = {
      {301, "../other/f.bin", "/dir/other/f.bin"},
      {302, "f.bin?x=1", "/dir/sub/f.bin?x=1"},
      {303, "/root.bin", "/root.bin"},
      {307, "//127.0.0.1:@PORT@/net.bin", "/net.bin"},
      {302, "HTTP://127.0.0.1:@PORT@/abs.bin#part", "/abs.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    std::string location;  // set once the port is known, before any request
    ScriptedServer server([&](const std::string& request, size_t) {
      if (request.starts_with("GET /dir/sub/x ")) {
        return Answer("HTTP/1.1 " + std::to_string(c.code) + " Moved\r\nContent-Location: /wrong\r\nLocation: " +
                      location + "\r\nContent-Length: 0\r\n");
      }
      return Answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "ok");
    });
    location = c.location;
    if (const size_t at = location.find("@PORT@"); at != std::string::npos) {
      location.replace(at, 6, std::to_string(server.port()));
    }
    const std::string base = Base(server);
    HttpBench bench(base + "/dir/sub/x", [](DownloadEntity& p) { p.cookies = {"old=1"}; });
    bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({"fresh=1"}); };

    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
    EXPECT_EQ(bench.FileBytes(), "ok");
    const std::string next = base + c.path;
    EXPECT_EQ(bench.handler.Named("OnGetRedirectUrl").at(0).text, next);
    ASSERT_TRUE(server.waitForFinished(2));
    const std::string request = server.connection(1).received;
    EXPECT_TRUE(request.starts_with("GET " + c.path + " HTTP/1.1\r\n")) << request;
    EXPECT_EQ(HeaderOf(request, "Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(HeaderOf(request, "Referer"), next.substr(0, next.rfind('/') + 1));
    EXPECT_EQ(HeaderOf(request, "Cookie"), "fresh=1");
    EXPECT_TRUE(bench.job->PendingActive());
    EXPECT_EQ(bench.job->Pending().url, next);
    EXPECT_EQ(bench.job->Current().url, base + "/dir/sub/x");
  }
}

TEST(HttpRedirectWorker, LoopsAndEndlessChainsEnd) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    std::function<std::string(const std::string& path)> next;
    size_t requests;
  };
  const Case cases[] = {
      {"back and forth", [](const std::string& path) { return path == "/a" ? "/b" : "/a"; }, 3},
      {"always somewhere new", [](const std::string& path) { return path + "x"; }, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](const std::string& request, size_t) {
      const std::string path = request.substr(4, request.find(' ', 4) - 4);
      return Answer("HTTP/1.1 302 Found\r\nLocation: " + c.next(path) + "\r\n");
    });
    HttpBench bench(Base(server) + "/a");
    bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_REDIRECT_LOOP);
    EXPECT_EQ(bench.job->LastErrorCode(), 302);
    EXPECT_TRUE(server.waitForFinished(c.requests));
    EXPECT_EQ(server.connectionCount(), c.requests);
  }
}

TEST(HttpRedirectWorker, ToFtpTheJobChangesProtocol) {
  ShortTimeouts timeouts;
  ScriptedServer server({Answer("HTTP/1.1 301 Moved\r\nLocation: ftp://127.0.0.1:2121/pub/f.bin\r\n")});
  HttpBench bench(Base(server) + "/f", [](DownloadEntity& p) {
    p.useAuthorization = true;
    p.user = "web";
    p.password = "secret";
  });
  bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };
  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_PROTOCOL_CHANGED);
  const DownloadEntity current = bench.job->Current();
  EXPECT_EQ(current.url, "ftp://127.0.0.1:2121/pub/f.bin");
  EXPECT_EQ(current.protocol, 3);
  EXPECT_EQ(current.port, 2121);
  EXPECT_EQ(current.object, "pub/f.bin");
  EXPECT_TRUE(current.redirectedToFtp);
  EXPECT_FALSE(bench.job->PendingActive());
  // The web site's credentials are not the FTP server's.
  EXPECT_FALSE(current.useAuthorization);
  EXPECT_EQ(current.user, "");
  EXPECT_EQ(current.password, "");
}

TEST(HttpRedirectWorker, CredentialsAndCookiesStayWithTheirServer) {
  ShortTimeouts timeouts;
  const std::string body(1000, 'b');
  ScriptedServer other([&](const std::string& request, size_t) { return AnswerWith(request, body); });
  struct Case {
    const char* name;
    bool child;        // a child asks no question: only the job's cookies could go
    bool sameServer;
    bool answered;     // the application answers the redirect question
    std::string authorization;  // sent on the second request
    std::string cookie;
  };
  const Case cases[] = {
      {"child, same server", true, true, false, "Basic dXNlcjpwdw==", "orig=1"},
      {"child, other server", true, false, false, "", ""},
      {"parent, other server, application answers", false, false, true, "", "chosen=1"},
      // The parent waits for the answer as long as the engine allows (seven seconds), then goes on
      // without the job's cookies.
      {"parent, other server, no answer", false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string otherBase = Base(other);
    ScriptedServer origin([&](const std::string& request, size_t) {
      if (request.starts_with("GET /f ")) {
        return Answer("HTTP/1.1 302 Found\r\nLocation: " + (c.sameServer ? std::string("/g") : otherBase + "/g") +
                      "\r\n");
      }
      return AnswerWith(request, body);
    });
    HttpBench bench(Base(origin) + "/f", [](DownloadEntity& p) {
      p.useAuthorization = true;
      p.user = "user";
      p.password = "pw";
      p.cookies = {"orig=1"};
      p.fileSize = 1000;
      p.downloadMap = {{0, 1000}};
    });
    bench.dir.writeFile("download.bin", std::string(1000, 'S'));
    bench.handler.onRedirect = [&](std::string_view) {
      if (c.answered) bench.job->SetRedirectCookies({"chosen=1"});
    };
    const size_t before = other.connectionCount();
    EXPECT_EQ(c.child ? bench.RunWorker<HttpChildThread>() : bench.RunWorker<HttpParentThread>(), STATUS_DONE);
    EXPECT_EQ(bench.FileBytes(), body);

    ASSERT_TRUE(origin.waitForFinished(c.sameServer ? 2 : 1));
    EXPECT_EQ(HeaderOf(origin.connection(0).received, "Cookie"), "orig=1");
    const std::string second = c.sameServer ? origin.connection(1).received : other.connection(before).received;
    EXPECT_EQ(HeaderOf(second, "Authorization"), c.authorization) << second;
    EXPECT_EQ(HeaderOf(second, "Cookie"), c.cookie) << second;
    if (c.child) {
      EXPECT_EQ(HeaderOf(second, "Range"), "bytes=0-");
    }
  }
}

TEST(HttpRedirectWorker, OnlyTheParentAsksTheApplicationAboutARedirect) {
  ShortTimeouts timeouts;
  const std::string body(1000, 'b');
  enum class Kind { Parent, Resumed, Child };
  struct Case {
    const char* name;
    Kind kind;
    bool asks;
  };
  const Case cases[] = {
      {"parent", Kind::Parent, true},
      {"resumed", Kind::Resumed, false},
      {"child", Kind::Child, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](const std::string& request, size_t) {
      if (request.starts_with("GET /f ")) return Answer("HTTP/1.1 302 Found\r\nLocation: /g\r\n");
      return AnswerWith(request, body);
    });
    HttpBench bench(Base(server) + "/f", [](DownloadEntity& p) {
      p.fileSize = 1000;
      p.downloadMap = {{0, 1000}};
    });
    bench.dir.writeFile("download.bin", std::string(1000, 'S'));
    bench.handler.onRedirect = [&](std::string_view) { bench.job->SetRedirectCookies({}); };
    const int32_t status = c.kind == Kind::Parent    ? bench.RunWorker<HttpParentThread>()
                           : c.kind == Kind::Resumed ? bench.RunWorker<HttpResumedThread>()
                                                     : bench.RunWorker<HttpChildThread>();
    EXPECT_EQ(status, STATUS_DONE);
    EXPECT_EQ(bench.FileBytes(), body);
    EXPECT_EQ(bench.handler.Named("OnGetRedirectUrl").size(), c.asks ? 1u : 0u);
  }
}

}  // namespace
