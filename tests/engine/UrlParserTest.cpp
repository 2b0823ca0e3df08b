#include "RavlinCore/UrlParser.h"

#include "RavlinCore/Exceptions.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  const char* input;
  const char* url;
  int protocol;
  const char* scheme;
  int port;
  const char* server;
  const char* object;
};

TEST(UrlParserTest, ParsesRecognisedSchemes) {
  const ParseCase cases[] = {
      {"https://host.example/get?u=http://other/x", "https://host.example/get?u=http://other/x", 2, "https://", 443,
       "host.example", "get?u=http://other/x"},
      {"http://host.example", "http://host.example", 1, "http://", 80, "host.example", ""},
      {"http://host.example:8080/dir/file.zip", "http://host.example:8080/dir/file.zip", 1, "http://", 8080,
       "host.example", "dir/file.zip"},
      {"ftp://ftp.example.org/pub/disk.iso", "ftp://ftp.example.org/pub/disk.iso", 3, "ftp://", 21, "ftp.example.org",
       "pub/disk.iso"},
      {"http://127.0.0.1:65535/", "http://127.0.0.1:65535/", 1, "http://", 65535, "127.0.0.1", ""},
      // The fragment is no part of what is fetched.
      {"http://host/dir/f.zip#part/2", "http://host/dir/f.zip", 1, "http://", 80, "host", "dir/f.zip"},
      {"http://host:8080#top", "http://host:8080", 1, "http://", 8080, "host", ""},
      // Only the stored url is trimmed; the parts come from the text as given.
      {"http://host/a \n", "http://host/a", 1, "http://", 80, "host", "a \n"},
  };
  for (const auto& c : cases) {
    DownloadEntity entity;
    ASSERT_TRUE(UrlParser::Parse(c.input, entity, true)) << c.input;
    EXPECT_EQ(entity.url, c.url) << c.input;
    EXPECT_EQ(entity.protocol, c.protocol) << c.input;
    EXPECT_EQ(entity.scheme, c.scheme) << c.input;
    EXPECT_EQ(entity.port, c.port) << c.input;
    EXPECT_EQ(entity.server, c.server) << c.input;
    EXPECT_EQ(entity.object, c.object) << c.input;
  }
}

TEST(UrlParserTest, UnknownSchemeGivesProtocolZeroOrCoreError8) {
  for (const char* url : {"HTTP://host/file", "ftp:/host/file", "gopher://host/", "", " http://host/"}) {
    DownloadEntity entity;
    entity.protocol = 1;
    EXPECT_FALSE(UrlParser::Parse(url, entity, false)) << url;
    EXPECT_EQ(entity.protocol, 0) << url;

    try {
      UrlParser::Parse(url, entity, true);
      ADD_FAILURE() << "no exception for " << url;
    } catch (const Exceptions::CoreException& e) {
      EXPECT_EQ(e.code, Exceptions::ERR_UNSUPPORTED_PROTOCOL) << url;
    }
  }
}

TEST(UrlParserTest, BadPortRaisesTheConversionError) {
  for (const char* url : {"http://host:8a/file", "http://user:secret@host/file", "http://host:70000/",
                          "http://host:-1/", "http://host:+80/", "http://host:/file", "ftp://host: 21/"}) {
    DownloadEntity entity;
    EXPECT_THROW(UrlParser::Parse(url, entity, false), boost::bad_lexical_cast) << url;
  }
}

TEST(UrlParserTest, SplitPathTakesHostPathNameAndExtension) {
  const struct {
    const char* input;
    bool ok;
    UrlParser::UrlParts expected;
  } cases[] = {
      {"http://host:81/dir/file.tar.gz", true, {1, "http://host:81/dir/file.tar.gz", "host:81", "file.tar.gz", "dir/file.tar.gz", "gz"}},
      {"https://host/readme", true, {2, "https://host/readme", "host", "", "readme", ""}},
      {"ftp://host/pub/", true, {3, "ftp://host/pub/", "host", "", "pub/", ""}},
      {"ftp://host", true, {3, "", "", "", "", ""}},
      {"mailto:someone@host", false, {0, "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    UrlParser::UrlParts parts;
    EXPECT_EQ(UrlParser::SplitPath(c.input, parts), c.ok) << c.input;
    EXPECT_EQ(parts.type, c.expected.type) << c.input;
    EXPECT_EQ(parts.url, c.expected.url) << c.input;
    EXPECT_EQ(parts.host, c.expected.host) << c.input;
    EXPECT_EQ(parts.path, c.expected.path) << c.input;
    EXPECT_EQ(parts.fileName, c.expected.fileName) << c.input;
    EXPECT_EQ(parts.extension, c.expected.extension) << c.input;
  }
}

}  // namespace
