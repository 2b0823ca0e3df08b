/*
 * Checks the decoder of chunked HTTP bodies: what it appends to the output, when it reports the
 * end, and how it refuses broken framing. A decoder keeps its state between calls, so each case
 * needs a new one.
 */
#include "RavlinCore/ChunkedDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavlinCore/Exceptions.h"

namespace {

using Threads::ChunkedDecoder;

// Feeds the pieces one call each; returns what each call reported.
std::vector<size_t> Feed(ChunkedDecoder& decoder, const std::vector<std::string>& pieces, std::string& out) {
  std::vector<size_t> results;
  for (const std::string& piece : pieces) results.push_back(decoder.Decode(piece.data(), piece.size(), out));
  return results;
}

// The size 1A, 26 in decimal, arrives in two pieces. The first call reports 0 and the second 26:
// the count is of decoded bytes, not of bytes taken in, and the text after the last chunk is in
// neither the count nor the output.
TEST(ChunkedDecoder, SizeLineSplitOverTwoReceives) {
  const std::string data(26, 'x');
  ChunkedDecoder decoder;
  std::string out;
  EXPECT_EQ(Feed(decoder, {"1", "A\r\n" + data + "\r\n0\r\n\r\nafter the last chunk"}, out),
            (std::vector<size_t>{0, 26}));
  EXPECT_EQ(out, data);
  EXPECT_TRUE(decoder.Finished());
}

TEST(ChunkedDecoder, EverySplitPointGivesTheSameBytes) {
  const std::string body = "10;name=abcdef\r\n0123456789abcdef\r\n3\r\nxyz\r\n0\r\nTrailer: 1\r\n\r\n";
  // The 59 bytes are cut into three pieces, some of them empty when the cuts meet or lie at an
  // end. The first cut visits every position; the second moves on in steps of 5.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    for (size_t second = cut; second <= body.size(); second += 5) {
      SCOPED_TRACE(std::to_string(cut) + "/" + std::to_string(second));
      ChunkedDecoder decoder;
      std::string out;
      Feed(decoder, {body.substr(0, cut), body.substr(cut, second - cut), body.substr(second)}, out);
      EXPECT_EQ(out, "0123456789abcdefxyz");
      EXPECT_TRUE(decoder.Finished());
    }
  }
}

TEST(ChunkedDecoder, StopsAtTheLastChunkOnly) {
  struct Case {
    const char* name;
    std::string body;
    std::string decoded;
    bool finished;
  };
  // The line "0" with its line end is enough to finish, even without the empty line after it. A
  // "0" without a line end is not, as more digits could follow.
  const Case cases[] = {
      {"bare line feeds", "3\nabc\n0\n\n", "abc", true},
      {"upper-case size", "A\r\n0123456789\r\n0\r\n", "0123456789", true},
      {"cut inside data", "5\r\nab", "ab", false},
      {"cut before the last chunk", "2\r\nab\r\n", "ab", false},
      {"cut inside the last size line", "2\r\nab\r\n0", "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedDecoder decoder;
    std::string out;
    decoder.Decode(c.body.data(), c.body.size(), out);
    EXPECT_EQ(out, c.decoded);
    EXPECT_EQ(decoder.Finished(), c.finished);
  }
}

TEST(ChunkedDecoder, UnreadableFramingIsAMalformedAnswer) {
  const std::string bodies[] = {
      "\r\nabc",                 // a size line without a size
      "zz\r\n",                  // no hexadecimal size
      "3\r\nabcX\r\n0\r\n\r\n",  // data longer than its size
      "3\r\nabcXY0\r\n\r\n",     // two other bytes where the line end belongs
      "3\r\nabc0\r\n\r\n",       // no line end after the data
      "3\r\nabc\r0\r\n\r\n",     // half a line end
      "1000000000000000\r\n",    // a size beyond 64 bits
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    ChunkedDecoder decoder;
    std::string out;
    try {
      decoder.Decode(body.data(), body.size(), out);
      // Reached only if Decode did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const Exceptions::ThreadException& e) {
      EXPECT_EQ(e.status, Exceptions::STATUS_PARSE_ERROR);
    }
    // Broken framing must not look like a complete body to a caller that asks after the exception.
    EXPECT_FALSE(decoder.Finished());
  }
}

}  // namespace
