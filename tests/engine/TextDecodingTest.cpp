/*
 * Feeds byte strings to four decoders that turn raw text into UTF-8 and compares the results with
 * tables of expected output. The three that can refuse input share one checker, which compares
 * whole optionals, so a refusal and an empty text count as different answers. The Latin-1 decoder
 * returns a plain string and is checked apart.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RavlinCore/TextDecoding.h"

namespace {

using namespace EventsHandling;

struct Case {
  const char* label;
  std::string bytes;
  std::optional<std::string> expected;  // none = undecodable
};

void Check(const Case& c, std::optional<std::string> (*decode)(std::string_view)) {
  SCOPED_TRACE(c.label);
  EXPECT_EQ(decode(c.bytes), c.expected);
}

// Each refused row breaks one rule: 0xE9 announces three bytes but the text ends, C0 AF would
// spell "/" (0x2F) in two bytes instead of one, and F4 90 80 80 would be U+110000.
TEST(TextDecodingTest, Utf8AcceptsOnlyWellFormedText) {
  const Case cases[] = {
      {"ASCII", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\n"},
      {"two to four byte forms", "\xd0\x9f \xe2\x82\xac \xf0\x9f\x98\x80", "\xd0\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"Latin-1 byte", "caf\xe9", std::nullopt},
      {"cut sequence", "\xe2\x82", std::nullopt},
      {"overlong slash", "\xc0\xaf", std::nullopt},
      {"overlong three bytes", "\xe0\x80\xaf", std::nullopt},
      {"surrogate", "\xed\xa0\x80", std::nullopt},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
      {"lone continuation", "\x80", std::nullopt},
  };
  for (const Case& c : cases) Check(c, DecodeUtf8);
}

// One unassigned byte refuses the whole text, even after a good "a".
TEST(TextDecodingTest, Cp1251MapsEveryAssignedByte) {
  const Case cases[] = {
      {"ASCII stays", "file-1.txt", "file-1.txt"},
      {"capital and small letters", "\xc0\xdf\xe0\xff", "\xd0\x90\xd0\xaf\xd0\xb0\xd1\x8f"},
      {"yo and Ukrainian letters", "\xa8\xb8\xaa\xaf\xb2", "\xd0\x81\xd1\x91\xd0\x84\xd0\x87\xd0\x86"},
      {"punctuation", "\x85\x96\xab\xbb\xb9", "\xe2\x80\xa6\xe2\x80\x93\xc2\xab\xc2\xbb\xe2\x84\x96"},
      {"euro and trade mark", "\x88\x99", "\xe2\x82\xac\xe2\x84\xa2"},
      {"unassigned 0x98", "a\x98", std::nullopt},
  };
  for (const Case& c : cases) Check(c, DecodeCp1251);
}

TEST(TextDecodingTest, NonLossyAsciiDecodesEscapesAndRefusesHighBytes) {
  const Case cases[] = {
      {"plain", "http://host/a?b=c", "http://host/a?b=c"},
      {"unicode escape", "caf\\u00e9", "caf\xc3\xa9"},
      {"octal escape", "caf\\351", "caf\xc3\xa9"},
      {"surrogate pair", "\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
      {"escaped backslash", "a\\\\b", "a\\b"},
      {"backslash without escape", "a\\b", "a\\b"},
      {"high byte", "caf\xc3\xa9", std::nullopt},
      {"lone high surrogate", "\\ud83dx", std::nullopt},
      {"lone low surrogate", "\\ude00", std::nullopt},
      {"escaped NUL", "a\\u0000b", std::nullopt},
      {"short unicode escape", "\\u00e", std::nullopt},
  };
  for (const Case& c : cases) Check(c, DecodeNonLossyAscii);
}

TEST(TextDecodingTest, Latin1MapsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string decoded = DecodeLatin1(all);
  EXPECT_TRUE(DecodeUtf8(decoded).has_value());
  // Bytes 1 to 127 stay one byte and 128 to 255 become two: 127 + 256 = 383.
  EXPECT_EQ(decoded.size(), 127u + 2u * 128u);
  EXPECT_EQ(DecodeLatin1("\xe9\xff"), "\xc3\xa9\xc3\xbf");
}

}  // namespace
