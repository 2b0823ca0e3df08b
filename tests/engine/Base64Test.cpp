/*
 * Checks Base64Encode against known pairs and on input long enough to tempt an encoder to wrap its
 * lines.
 */
#include "RavlinCore/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64Test, EncodesKnownVectors) {
  // The explicit length keeps the leading zero byte, and the result covers both "/" and "+".
  const struct {
    std::string input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.input), c.expected) << c.input;
  }
}

// A header value must stay on one line however long the credentials are.
TEST(Base64Test, LongInputStaysOnOneLine) {
  const std::string credentials = "user:" + std::string(200, 'p');
  const std::string encoded = Base64Encode(credentials);
  // 205 bytes make (205 + 2) / 3 = 69 groups, so 276 characters with no room for a line break.
  EXPECT_EQ(encoded.size(), (credentials.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(encoded.substr(0, 8), "dXNlcjpw");
}

}  // namespace
