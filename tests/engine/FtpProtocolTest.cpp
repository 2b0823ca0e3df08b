/*
 * Checks the text handling of the FTP control connection without opening a socket: cutting
 * received bytes into reply lines, building command lines and reading the port out of a 227 reply.
 * Each table names its cases through SCOPED_TRACE, so a failure inside the shared loop tells which
 * input caused it. The reader tests feed pieces to Append and then compare what Drain takes from
 * the queue. The passive port tests go through ExpectPassivePort, where a negative port stands for
 * a reply that must give no result.
 */
#include "RavlinCore/FtpCommand.h"
#include "RavlinCore/FtpPassive.h"
#include "RavlinCore/FtpReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Threads;

namespace {

// Holds the three fields of a reply that the tests compare; the defaulted operator== lets whole
// vectors be compared in one EXPECT_EQ.
struct Line {
  int32_t code;
  std::string text;
  bool continued;
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup; PrintToString escapes the text, so a missing
// carriage return or line feed shows up in the failure message.
void PrintTo(const Line& line, std::ostream* out) {
  *out << "{" << line.code << ", " << ::testing::PrintToString(line.text) << ", " << line.continued << "}";
}

// Clears the queue after copying it, so a second call on the same reader sees only the lines
// completed since the first.
std::vector<Line> Drain(FtpReplyReader& reader) {
  std::vector<Line> lines;
  for (const FtpReply& reply : reader.queue) lines.push_back({reply.code, reply.text, reply.continued});
  reader.queue.clear();
  return lines;
}

// Inside an open 230 reply only "230 " ends it: "2021 news" reads as code 202 and stays continued
// because its fourth character is a digit, and "230-more" stays continued because of its hyphen.
TEST(FtpReplyReader, SplitsByLinesAndMarksMultiLineReplies) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // as the control connection delivers them
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"one line", {"220 ready\r\n"}, {{220, "220 ready\r\n", false}}},
      {"line split across receives", {"22", "0 rea", "dy\r", "\n"}, {{220, "220 ready\r\n", false}}},
      {"two replies in one receive", {"331 pass\r\n230 in\r\n"},
       {{331, "331 pass\r\n", false}, {230, "230 in\r\n", false}}},
      {"multi-line reply ends at its code and a space",
       {"230-Welcome\r\n", " rules\r\n2021 news\r\n230-more\r\n230 done\r\n"},
       {{230, "230-Welcome\r\n", true},
        {0, " rules\r\n", true},
        {202, "2021 news\r\n", true},
        {230, "230-more\r\n", true},
        {230, "230 done\r\n", false}}},
      {"a bare line feed ends a line", {"200 ok\n"}, {{200, "200 ok\n", false}}},
      {"code without text", {"200\r\n"}, {{200, "200\r\n", false}}},
      {"not a code", {"2x0 odd\r\n"}, {{0, "2x0 odd\r\n", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtpReplyReader reader;
    for (const std::string& piece : c.pieces) reader.Append(piece);
    EXPECT_EQ(Drain(reader), c.lines);
  }
}

// The seven bytes "226 Tra" complete no line, so the first Append counts one line and the second
// joins them to "nsfer complete".
TEST(FtpReplyReader, KeepsTheBytesAfterTheLastLineForTheNextReceive) {
  FtpReplyReader reader;
  EXPECT_EQ(reader.Append("150 opening\r\n226 Tra"), 1u);
  EXPECT_EQ(Drain(reader), (std::vector<Line>{{150, "150 opening\r\n", false}}));
  EXPECT_EQ(reader.Append("nsfer complete\r\n"), 1u);
  EXPECT_EQ(Drain(reader), (std::vector<Line>{{226, "226 Transfer complete\r\n", false}}));
}

TEST(FtpReplyReader, RefusesLinesLongerThanAServerSends) {
  // The code and blank take 4 bytes and the line end 2, so kMaxLine - 6 fill bytes give exactly
  // kMaxLine; the next string is one byte longer. The limit therefore includes the line end.
  const std::string longest = "220 " + std::string(FtpReplyReader::kMaxLine - 6, 'x') + "\r\n";
  const std::string tooLong = "220 " + std::string(FtpReplyReader::kMaxLine - 5, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool refused;  // by the last piece
  };
  const Case cases[] = {
      {"the longest line", {longest}, false},
      {"the longest line in pieces", {longest.substr(0, 100), longest.substr(100)}, false},
      {"a longer line in one receive", {"200 ok\r\n" + tooLong + "200 ok\r\n"}, true},
      {"a longer line in pieces", {tooLong.substr(0, 2000), tooLong.substr(2000)}, true},
      {"a longer line not yet ended", {"220 ", std::string(FtpReplyReader::kMaxLine, 'x')}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtpReplyReader reader;
    std::optional<size_t> queued;
    // Each piece overwrites the result, so what is judged below is the answer to the last piece
    // alone.
    for (const std::string& piece : c.pieces) queued = reader.Append(piece);
    EXPECT_EQ(!queued.has_value(), c.refused);
    // A refusal drops everything, including the valid "200 ok" line that came ahead of the long
    // one in the same receive.
    if (c.refused) {
      EXPECT_TRUE(reader.queue.empty());
      EXPECT_EQ(reader.PendingSize(), 0u);
    }
  }
}

// A carriage return, line feed or NUL refuses the whole command rather than being stripped. An
// empty argument is allowed and leaves no blank after the verb. The NUL case passes its length,
// since the literal would otherwise end at the NUL.
TEST(FtpCommandLine, RefusesArgumentsThatWouldEndTheCommand) {
  struct Case {
    std::string argument;
    const char* line;  // nullptr: refused
  };
  const Case cases[] = {
      {"dir/a b.bin", "RETR dir/a b.bin\r\n"},
      {"", "RETR\r\n"},
      {"a.bin\r\nDELE x", nullptr},
      {"a.bin\nDELE x", nullptr},
      {"a.bin\rx", nullptr},
      {std::string("a\0b", 3), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argument));
    const auto line = FtpCommandLine("RETR", c.argument);
    if (c.line) {
      ASSERT_TRUE(line.has_value());
      EXPECT_EQ(*line, c.line);
    } else {
      EXPECT_FALSE(line.has_value());
    }
  }
  EXPECT_EQ(MaskedFtpCommand("PASS", "s3cret"), "PASS ******");
}

// The port a PASV reply names, or none when `port` is -1.
void ExpectPassivePort(const std::string& reply, int port) {
  const auto parsed = ParsePassivePort(reply);
  if (port < 0) {
    EXPECT_FALSE(parsed.has_value());
  } else {
    // Must be an ASSERT, because dereferencing an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, port);
  }
}

// The port is the fifth number times 256 plus the sixth: 19 * 256 + 137 = 5001. A run broken off
// early, such as "1,2,3 then", is passed over for the next one. A part above 255, a negative part
// or a resulting port of 0 gives no port.
TEST(ParsePassivePort, TakesOnlyThePortOfTheFirstSixNumbers) {
  struct Case {
    const char* reply;
    int port;  // -1: none
  };
  const Case cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,19,137).\r\n", 5001},
      {"227 Entering Passive Mode (10,1,2,3,19,137)\r\n", 5001},  // another host: only the port counts
      {"227 =127,0,0,1,4,1\r\n", 1025},
      {"227 Entering Passive Mode (127, 0, 0, 1, 0, 21)\r\n", 21},
      {"227 ok 1,2,3 then (127,0,0,1,1,2)\r\n", 258},
      {"227 Entering Passive Mode\r\n", -1},
      {"227 (127,0,0,1,19)\r\n", -1},
      {"227 (127,0,0,1,256,1)\r\n", -1},
      {"227 (127,0,0,1,-1,1)\r\n", -1},
      {"227 (127,0,0,1,0,0)\r\n", -1},
      {"227 (127,0,0,1,99999999999999999999,1)\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ExpectPassivePort(c.reply, c.port);
  }
}

// Replies of a mebibyte, far beyond any line the control connection lets through: parsing them must take
// time in proportion to their length, or a hostile server holds the worker for hours.
TEST(ParsePassivePort, LongRepliesAreReadInOnePass) {
  const size_t size = 1 << 20;
  struct Case {
    const char* name;
    std::string reply;
    int port;  // -1: none
  };
  // Five numbers and a blank, over and over, never make six, so the parser has to give up a run
  // about a hundred thousand times before it meets the real address.
  std::string numbersWithoutEnd;
  while (numbersWithoutEnd.size() < size) numbersWithoutEnd += "1,1,1,1,1 ";
  const Case cases[] = {
      {"blanks before the numbers", "227 (" + std::string(size, ' ') + "127,0,0,1,19,137)\r\n", 5001},
      {"blanks only", "227 " + std::string(size, ' ') + "\r\n", -1},
      {"one long number", "227 " + std::string(size, '7') + ",0,0,1,19,137\r\n", -1},
      {"five numbers again and again", "227 " + numbersWithoutEnd + "(127,0,0,1,19,137)\r\n", 5001},
      {"commas and blanks", "227 " + std::string(size / 2, ',') + std::string(size / 2, ' ') + "\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPassivePort(c.reply, c.port);
  }
}

}  // namespace
