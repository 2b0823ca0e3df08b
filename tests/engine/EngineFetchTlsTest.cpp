// engine-fetch over HTTPS, where a run that was killed in the middle of its records is continued by
// another that decrypts on the other side: the kernel's, where it offers TLS, or the session's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineFetchProcess.h"
#include "SegmentMapGaps.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// A bound on each run, not a measure: a loaded machine under a sanitizer takes many times longer.
constexpr std::chrono::seconds kTlsRunDeadline{120};

}  // namespace

TEST(EngineFetchTlsTest, KilledRunContinuesWholeWhicheverSideDecrypts) {
  // Odd sizes, so that neither the ranges nor the cut fall on record boundaries.
  constexpr int64_t size = (12 << 20) + 4321;
  NginxOptions options;
  options.https = true;
  options.limitRate = "1m";
  // TLS 1.2: the protocol whose receive keys OpenSSL 3.0 hands to the kernel.
  options.extraConfig = "    ssl_protocols TLSv1.2;";
  NginxPeer nginx(options);
  const std::string source = nginx.putRandomFile("big.bin", size, 29);
  const std::string caFile = nginx.certificates().caFile();

  struct Case {
    const char* name;
    std::vector<std::string> first;  // environment of the killed run
    std::vector<std::string> second;
  };
  const Case cases[] = {{"kernel allowed, then refused", {}, {"KAVO_NO_KTLS=1"}},
                        {"kernel refused, then allowed", {"KAVO_NO_KTLS=1"}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    TempDir logs;
    const std::string path = out.pathOf("big.bin");
    const auto fetch = [&](const std::vector<std::string>& environment) {
      return std::make_unique<EngineFetchProcess>(std::vector<std::string>{"--connections", "4", "--ca-file", caFile,
                                                                           "--out", path, nginx.httpsUrl("/big.bin")},
                                                  logs.path(), environment);
    };
    {
      const auto first = fetch(c.first);
      // Killed at its first map that holds bytes, which comes after a second or two (1 MiB a second over each
      // of four connections) of the 3 it would take at least.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!MapHoldsBytes(path + ".map", size)) {
        ASSERT_FALSE(fs::exists(path)) << "the first run ended before it was killed";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no map after 30 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      first->Kill();
    }
    const auto second = fetch(c.second);
    ASSERT_EQ(second->Wait(kTlsRunDeadline), 0) << second->Output() << second->Errors();
    EXPECT_NE(second->Output().find("bytes from an earlier run"), std::string::npos) << second->Output();
    EXPECT_EQ(FileSha256Hex(path), FileSha256Hex(source));
  }
}
