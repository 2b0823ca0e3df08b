/*
 * Runs a table of header values through DispositionFileName and compares each result with the
 * expected name as UTF-8 bytes.
 */
#include "RavlinCore/ContentDisposition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContentDisposition, FileNameForms) {
  struct Case {
    std::string value;
    std::string name;
  };
  // A filename* that decodes wins over an earlier filename; one with a bad byte (%FF) or the
  // KOI8-R charset yields to it. Latin-1 %A3 comes out as the two bytes C2 A3. No usable name
  // gives an empty string, and directory parts stay.
  const Case cases[] = {
      {"attachment; filename=\"a b.bin\"", "a b.bin"},
      {"attachment; filename=plain.bin", "plain.bin"},
      {"attachment; filename=plain.bin; size=10", "plain.bin"},
      {"attachment; FILENAME=\"q\\\"uote;d.bin\"; x=1", "q\"uote;d.bin"},
      {"attachment; filename*=UTF-8''na%C3%AFve%20file.txt", "na\xC3\xAFve file.txt"},
      {"attachment; filename=\"fallback.txt\"; filename*=utf-8''%E2%82%AC%20rates.txt", "\xE2\x82\xAC rates.txt"},
      {"attachment; filename*=iso-8859-1'en'%A3%20rates.txt", "\xC2\xA3 rates.txt"},
      {"attachment; filename*=UTF-8''bad%FFbyte.txt; filename=\"ok.txt\"", "ok.txt"},
      {"attachment; filename*=KOI8-R''%C1.txt; filename=ok.txt", "ok.txt"},
      {"attachment; filename*=UTF-8''cut%2", ""},
      {"attachment; xfilename=\"no.txt\"", ""},
      {"inline", ""},
      {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Threads::DispositionFileName(c.value), c.name) << c.value;
  }
}

}  // namespace
