#include "RavlinCore/HttpRedirect.h"

#include <gtest/gtest.h>

#include <string>

#include "RavlinCore/UrlParser.h"

namespace {

using namespace Threads;

TEST(HttpRedirect, ReferencesResolveAgainstTheRequestedUrl) {
  const std::string base = "http://a:8080/b/c/d;p?q";
  struct Case {
    std::string reference;
    std::string target;
  };
  // The normal and abnormal examples of RFC 3986 section 5.4 that a server may send.
  const Case cases[] = {
      {"g", "http://a:8080/b/c/g"},
      {"./g", "http://a:8080/b/c/g"},
      {"g/", "http://a:8080/b/c/g/"},
      {"/g", "http://a:8080/g"},
      {"//g", "http://g"},
      {"?y", "http://a:8080/b/c/d;p?y"},
      {"g?y", "http://a:8080/b/c/g?y"},
      {"#s", "http://a:8080/b/c/d;p?q"},
      {"g#s", "http://a:8080/b/c/g"},
      {"", "http://a:8080/b/c/d;p?q"},
      {".", "http://a:8080/b/c/"},
      {"..", "http://a:8080/b/"},
      {"../g", "http://a:8080/b/g"},
      {"../../../g", "http://a:8080/g"},
      {"/./g", "http://a:8080/g"},
      {"g..", "http://a:8080/b/c/g.."},
      {"./../g", "http://a:8080/b/g"},
      {"HTTPS://Other.example/x", "https://Other.example/x"},
      {"ftp://files.example/pub/f.bin", "ftp://files.example/pub/f.bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveReference(base, c.reference), c.target) << c.reference;
  }
  EXPECT_EQ(ResolveReference("http://host", "file.zip"), "http://host/file.zip");
}

TEST(HttpRedirect, OriginComparesSchemeHostAndPort) {
  auto parse = [](const std::string& url) {
    DownloadEntity entity;
    UrlParser::Parse(url, entity, true);
    return entity;
  };
  const DownloadEntity origin = parse("http://host.example/a");
  EXPECT_TRUE(SameOrigin(origin, parse("http://HOST.example:80/b")));
  EXPECT_FALSE(SameOrigin(origin, parse("https://host.example/a")));
  EXPECT_FALSE(SameOrigin(origin, parse("http://host.example:8080/a")));
  EXPECT_FALSE(SameOrigin(origin, parse("http://other.example/a")));
}

}  // namespace
