/*
 * Checks the text and the codes that the engine's exceptions carry. One test builds exceptions
 * directly from made-up source locations and compares the whole what() text; the other raises them
 * through the KAVO_THROW macros and reads their fields. The text includes the current errno, so
 * the tests set errno just before raising wherever they compare the full text.
 */
#include "RavlinCore/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The tree root as this build spells paths, so that locations can be made up inside the tree.
std::string SourceRoot() {
  const std::string_view self = __FILE__;
  const std::string_view inTree = "tests/engine/ExceptionsTest.cpp";
  // Cuts by length alone, without comparing the ending: "/src/tests/engine/ExceptionsTest.cpp"
  // gives "/src/", and a path relative to the root gives "". inTree must therefore change whenever
  // this file moves.
  return std::string(self.substr(0, self.size() - inTree.size()));
}

struct TextCase {
  const char* name;
  std::function<std::string()> raise;  // builds the exception with errno 111 and returns what()
  const char* expected;
};

template <typename E>
std::string WhatOf(const E& e) {
  // Calling through the base shows what a handler for std::exception would see. The text is
  // returned as a copy because the exception passed in is a temporary.
  const std::exception& base = e;
  return base.what();
}

TEST(ExceptionsTest, TextsCarryLocationDetailErrnoAndThreadFields) {
  const std::string jobContext = SourceRoot() + "Engine/RavlinCore/JobContext.cpp";
  const std::string ftpThread = SourceRoot() + "Engine/RavlinCore/FtpThread.cpp";
  const TextCase cases[] = {
      {"core without detail",
       [&] { return WhatOf(Exceptions::CoreException({jobContext.c_str(), 42}, Exceptions::ERR_THREAD_LIMIT_REACHED)); },
       "Engine/RavlinCore/JobContext : 42 : last api error 111 "},
      {"core with detail",
       [&] {
         return WhatOf(Exceptions::CoreException({jobContext.c_str(), 7}, Exceptions::ERR_UNKNOWN_THREAD_ID, "no worker"));
       },
       "Engine/RavlinCore/JobContext : 7 : no worker : last api error 111 "},
      {"empty detail is left out",
       [&] { return WhatOf(Exceptions::RunTimeException({ftpThread.c_str(), 3}, 5, "")); },
       "Engine/RavlinCore/FtpThread : 3 : last api error 111 "},
      {"thread exception",
       [&] {
         return WhatOf(
             Exceptions::ThreadException({ftpThread.c_str(), 900}, 550, Exceptions::STATUS_FTP_RETR_FAILED));
       },
       "Engine/RavlinCore/FtpThread : 900 : last api error 111  :  thread status 139 :  "
       "thread error (api or server response) 550"},
      {"thread exception with detail",
       [&] {
         return WhatOf(Exceptions::ThreadException({ftpThread.c_str(), 1}, 0, Exceptions::STATUS_DONE, "closed"));
       },
       "Engine/RavlinCore/FtpThread : 1 : closed : last api error 111  :  thread status 0 :  "
       "thread error (api or server response) 0"},
  };
  for (const auto& c : cases) {
    // Set anew for each case, right before the raise, since comparing or reporting the previous
    // case may have changed errno.
    errno = 111;
    EXPECT_EQ(c.raise(), c.expected) << c.name;
  }
}

// The exception E that raise throws; none (and a failure) when it throws nothing or something else.
template <typename E, typename F>
std::optional<E> Caught(F raise) {
  try {
    raise();
  } catch (const E& e) {
    // Returns a copy, so the fields stay readable after the handler has ended.
    return e;
  } catch (...) {
  }
  ADD_FAILURE() << "the expected exception was not raised";
  return std::nullopt;
}

TEST(ExceptionsTest, MacrosFillThisFileAndLineAndKeepTheCodes) {
  int line = 0;
  const auto core = Caught<Exceptions::RunTimeException>([&] {
    errno = 0;
    // Both statements must stay on one line: __LINE__ has to yield the same number here as inside
    // the macro, or the expected text below is off.
    line = __LINE__; KAVO_THROW_CORE(Exceptions::ERR_UNSUPPORTED_PROTOCOL);
  });
  // Ends the test here when nothing was caught, before the empty optional is dereferenced.
  ASSERT_TRUE(core);
  EXPECT_EQ(core->code, 8);
  EXPECT_EQ(core->text, "tests/engine/ExceptionsTest : " + std::to_string(line) + " : last api error 0 ");

  const auto thread = Caught<Exceptions::ThreadException>(
      [] { KAVO_THROW_THREAD(404, Exceptions::STATUS_PROTOCOL_ERROR, "Not Found"); });
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->errorCode, 404);
  EXPECT_EQ(thread->status, 65);
  EXPECT_NE(thread->text.find(" : Not Found : "), std::string::npos) << thread->text;

  // A runtime failure is not a misuse of the engine: callers that catch CoreException must not take it.
  const auto runtime = Caught<Exceptions::RunTimeException>([] {
    try {
      KAVO_THROW_RUNTIME(EAGAIN);
    } catch (const Exceptions::CoreException&) {
      // Reaching this handler also swallows the exception, so Caught then reports a second failure
      // and returns nothing.
      ADD_FAILURE() << "caught as a core exception";
    }
  });
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->code, EAGAIN);
}

}  // namespace
