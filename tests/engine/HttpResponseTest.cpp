#include "RavlinCore/HttpResponse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RavlinCore/Exceptions.h"

namespace {

using namespace Threads;

TEST(HttpResponse, HeaderEndIsTheFirstBlankLineInAnyLineEndForm) {
  struct Case {
    std::string bytes;
    size_t end;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 25},
      {"HTTP/1.1 200 OK\nA: b\n\nbody\r\n\r\n", 22},
      {"HTTP/1.1 200 OK\r\nA: b\n\r\nbody", 24},
      {"HTTP/1.1 200 OK\r\nA: b\r\n", std::string::npos},
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r", std::string::npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindHeaderEnd(c.bytes), c.end) << c.bytes;
  }
  // Searching on from where the previous receive ended still finds a blank line split between them.
  const std::string split = "HTTP/1.1 200 OK\r\nA: b\r\n\r\n";
  EXPECT_EQ(FindHeaderEnd(split, split.size() - 4 - 3), split.size());
}

TEST(HttpResponse, StatusCodeIsThreeDigitsAfterTheVersion) {
  struct Case {
    std::string line;
    int32_t code;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK", 200},       {"HTTP/1.0 404 Not Found", 404}, {"HTTP/1.1 206", 206},
      {"HTTP/1.1 2x0 OK", 0},         {"HTTP/1.1 2000 OK", 0},         {"HTTP/1.1 20 OK", 0},
      {"ICY 200 OK", 0},              {"HTTP/1.1  200 OK", 0},         {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResponseHeader(c.line + "\r\n\r\n").StatusCode(), c.code) << c.line;
  }
}

TEST(HttpResponse, FieldsMatchWholeNamesInAnyCase) {
  const ResponseHeader header(
      "HTTP/1.1 302 Found\r\n"
      "Content-Location: /wrong\r\n"
      "X-Content-Length: 5\r\n"
      "location:   /right  \r\n"
      "CONTENT-TYPE: text/plain\r\n"
      " continued: line\r\n"
      "\r\n");
  EXPECT_EQ(header.Field("Location"), "/right");
  EXPECT_EQ(header.Field("content-type"), "text/plain");
  EXPECT_EQ(header.Field("Content-Length"), std::nullopt);
  EXPECT_EQ(header.ContentLength(), std::nullopt);
  EXPECT_EQ(header.Field("continued"), std::nullopt);
}

TEST(HttpResponse, LengthAndCoding) {
  struct Case {
    std::string fields;
    std::optional<int64_t> length;
    bool chunked;
  };
  const Case cases[] = {
      {"Content-Length: 1000\r\n", 1000, false},
      {"content-length:0\r\n", 0, false},
      {"Content-Length: 8589934592\r\n", 8589934592LL, false},
      {"Content-Length: 1000\r\nContent-Length: 1000\r\n", 1000, false},
      {"Content-Length: 1000, 1000\r\n", 1000, false},
      {"Transfer-Encoding: chunked\r\n", std::nullopt, true},
      {"Transfer-Encoding: gzip, Chunked\r\n", std::nullopt, true},
      {"Transfer-Encoding: chunked, gzip\r\n", std::nullopt, false},
      {"Transfer-Encoding: identity\r\nX-Note: chunked\r\n", std::nullopt, false},
      // A coding frames the body whatever length stands beside it, readable or not.
      {"Content-Length: 1000\r\nTransfer-Encoding: chunked\r\n", std::nullopt, true},
      {"Transfer-Encoding: chunked\r\nContent-Length: 12abc\r\n", std::nullopt, true},
      {"Transfer-Encoding: gzip\r\nContent-Length: 10\r\n", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const ResponseHeader header("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n");
    EXPECT_EQ(header.ContentLength(), c.length);
    EXPECT_EQ(header.Chunked(), c.chunked);
  }
  for (const char* bad : {"Content-Length: \r\n", "Content-Length: 12abc\r\n", "Content-Length: -1\r\n",
                          "Content-Length: 99999999999999999999\r\n", "Content-Length: 10\r\nContent-Length: 20\r\n",
                          "Content-Length: 10, 20\r\n", "Content-Length: 10,\r\n"}) {
    SCOPED_TRACE(bad);
    try {
      ResponseHeader(std::string("HTTP/1.1 200 OK\r\n") + bad + "\r\n").ContentLength();
      ADD_FAILURE() << "accepted";
    } catch (const Exceptions::ThreadException& e) {
      EXPECT_EQ(e.status, Exceptions::STATUS_PARSE_ERROR);
    }
  }
}

TEST(HttpResponse, ValidatorNamesTheVersionOfTheFile) {
  const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
  struct Case {
    std::string fields;
    std::string validator;
  };
  const Case cases[] = {
      {"ETag: \"v1\"\r\nLast-Modified: " + date + "\r\n", "\"v1\""},
      {"etag: \"a&b<c>\"\r\n", "\"a&b<c>\""},
      // A weak tag cannot ask for a range; a tag that is not one is no tag.
      {"ETag: W/\"v1\"\r\nLast-Modified: " + date + "\r\n", date},
      {"ETag: v1\r\nLast-Modified: " + date + "\r\n", date},
      {"ETag: \"v\"1\"\r\nLast-Modified: " + date + "\r\n", date},
      {"ETag: \"caf\xC3\xA9\"\r\nLast-Modified: " + date + "\r\n", date},
      {"ETag: \"a b\"\r\n", ""},
      {"ETag: W/\"v1\"\r\n", ""},
      {"Last-Modified: yesterday\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    EXPECT_EQ(ResponseHeader("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n").Validator(), c.validator);
  }
}

TEST(HttpResponse, OtherVersionOnlyWhenTheSameKindOfValidatorDiffers) {
  const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
  const ResponseHeader answer("HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nLast-Modified: " + date + "\r\n\r\n");
  EXPECT_FALSE(answer.NamesOtherVersion("\"v2\""));
  EXPECT_TRUE(answer.NamesOtherVersion("\"v1\""));
  EXPECT_FALSE(answer.NamesOtherVersion(date));
  EXPECT_TRUE(answer.NamesOtherVersion("Mon, 07 Nov 1994 08:49:37 GMT"));
  EXPECT_FALSE(answer.NamesOtherVersion(""));
  // Nothing to compare with is no evidence of a change.
  EXPECT_FALSE(ResponseHeader("HTTP/1.1 200 OK\r\n\r\n").NamesOtherVersion("\"v1\""));
}

TEST(HttpResponse, ContentRange) {
  struct Case {
    std::string value;
    bool valid;
    ContentRange range;
  };
  const Case cases[] = {
      {"bytes 100-199/1000", true, {100, 199, 1000}},
      {"bytes 0-0/*", true, {0, 0, -1}},
      {"Bytes  5-9/10", true, {5, 9, 10}},
      {"bytes */1000", false, {}},
      {"bytes 9-5/10", false, {}},
      {"items 1-2/3", false, {}},
      {"bytes 1-2/x", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto range = ResponseHeader("HTTP/1.1 206 Partial\r\nContent-Range: " + c.value + "\r\n\r\n").Range();
    ASSERT_EQ(range.has_value(), c.valid);
    if (!range) continue;
    EXPECT_EQ(range->first, c.range.first);
    EXPECT_EQ(range->last, c.range.last);
    EXPECT_EQ(range->total, c.range.total);
  }
}

TEST(HttpResponse, SecretsAreMaskedInLogTexts) {
  const std::string text =
      "GET /a HTTP/1.1\r\n"
      "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
      "proxy-authorization: Basic c2VjcmV0\r\n"
      "Cookie: session=abc;token=def\r\n"
      "Set-Cookie: id=1\n"
      "X-Cookie-Note: stays\r\n"
      "\r\n";
  EXPECT_EQ(MaskSecrets(text),
            "GET /a HTTP/1.1\r\n"
            "Authorization: ***\r\n"
            "proxy-authorization: ***\r\n"
            "Cookie: ***\r\n"
            "Set-Cookie: ***\n"
            "X-Cookie-Note: stays\r\n"
            "\r\n");
}

}  // namespace
