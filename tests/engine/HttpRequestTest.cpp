#include "RavlinCore/HttpRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"

namespace {

using namespace Threads;

TEST(HttpRequest, RequestLineNamesThePathFromTheRootOrTheWholeUrl) {
  struct Case {
    RequestKind kind;
    std::string target;
    bool slash;
    std::string line;
  };
  const Case cases[] = {
      {RequestKind::GET, "a/b.zip", true, "GET /a/b.zip HTTP/1.1\r\n"},
      {RequestKind::GET, "/a/b.zip", true, "GET /a/b.zip HTTP/1.1\r\n"},
      {RequestKind::GET, "", true, "GET / HTTP/1.1\r\n"},
      {RequestKind::GET, "http://host:81/a/b.zip", false, "GET http://host:81/a/b.zip HTTP/1.1\r\n"},
      {RequestKind::CONNECT, "host:443", false, "CONNECT host:443 HTTP/1.1\r\n"},
      // The fragment stays with the client.
      {RequestKind::GET, "a/b.zip?x=1#part", true, "GET /a/b.zip?x=1 HTTP/1.1\r\n"},
      {RequestKind::GET, "http://host/a/b.zip#part", false, "GET http://host/a/b.zip HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildRequestLine(c.kind, c.target, c.slash, "1.1"), c.line);
  }
}

TEST(HttpRequest, LineBreaksAndNulInValuesAreNeverSent) {
  const std::string values[] = {"a\r\nX-Injected: 1", "a\nb", "a\rb", std::string("a\0b", 3)};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    std::string request = "GET / HTTP/1.1\r\n";
    const std::string before = request;
    try {
      AppendHeader(request, "Referer: ", value, Exceptions::STATUS_LINE_BREAK_IN_REFERRER);
      ADD_FAILURE() << "header accepted";
    } catch (const Exceptions::ThreadException& e) {
      EXPECT_EQ(e.status, Exceptions::STATUS_LINE_BREAK_IN_REFERRER);
    }
    EXPECT_EQ(request, before);
    try {
      BuildRequestLine(RequestKind::GET, value, true, "1.1");
      ADD_FAILURE() << "request line built";
    } catch (const Exceptions::ThreadException& e) {
      EXPECT_EQ(e.status, Exceptions::STATUS_LINE_BREAK_IN_ADDRESS);
    }
  }
}

TEST(HttpRequest, HostCarriesThePortOnlyWhenItIsNotTheDefault) {
  EXPECT_EQ(HostValue("example.org", 80, PROTOCOL_HTTP), "example.org");
  EXPECT_EQ(HostValue("example.org", 443, PROTOCOL_HTTPS), "example.org");
  EXPECT_EQ(HostValue("example.org", 8080, PROTOCOL_HTTP), "example.org:8080");
  EXPECT_EQ(HostValue("example.org", 80, PROTOCOL_HTTPS), "example.org:80");
  EXPECT_EQ(HostValue("example.org", 443, PROTOCOL_HTTP), "example.org:443");
}

TEST(HttpRequest, LongCredentialsStayOnOneLine) {
  const std::string user(60, 'u');
  const std::string credentials = BasicCredentials(user, "pass word");
  EXPECT_GT(credentials.size(), 76u + 6u);
  EXPECT_EQ(credentials.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(BasicCredentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(HttpRequest, UrlDirectoryKeepsTheFolderWithItsSlash) {
  EXPECT_EQ(UrlDirectory("http://host/a/b/file.zip"), "http://host/a/b/");
  EXPECT_EQ(UrlDirectory("http://host/file.zip"), "http://host/");
  EXPECT_EQ(UrlDirectory("http://host"), "http://host");
  EXPECT_EQ(UrlDirectory("http://host:8080/"), "http://host:8080/");
  EXPECT_EQ(UrlDirectory("nothing"), "nothing");
  EXPECT_EQ(UrlDirectory("http://host/a/file.zip#part/2"), "http://host/a/");
}

}  // namespace
