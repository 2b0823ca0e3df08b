/*
 * Checks how workers fetch parts of a file: which range they ask for, which answers they accept,
 * and what is left in the partial file and the job's download map afterwards. StoredJob prepares a
 * job whose 1000-byte file is filled with "S", so bytes written by a worker stand out from
 * untouched ones. A child, resumed or parent worker then runs against a ScriptedServer or an
 * NginxPeer. The tests compare the file, the map and the Resumable flag together, because a range
 * may leave the map only when its bytes are really in the file.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HttpBench.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;
using std::chrono::milliseconds;
using Threads::HttpChildThread;
using Threads::HttpParentThread;
using Threads::HttpResumedThread;

// Partial and StoredJob have this length of 1000 written into them, so it cannot be changed here
// alone.
const std::string kFile = RandomBytes(1000, 21);

std::string Base(const ScriptedServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// The header has to end with the line break of its last field; the blank line that closes the
// header block is added here.
Script Answer(const std::string& header, const std::string& body = {}) { return {Send(header + "\r\n" + body), Close()}; }

// The part always runs to byte 999, whatever total says: Partial(300, 1200) gives "bytes
// 300-999/1200" with a Content-Length of 700. The text ends after the last field, without the
// blank line, so it can go straight into Answer.
std::string Partial(int64_t first, int64_t total, const std::string& type = "application/zip") {
  return "HTTP/1.1 206 Partial Content\r\nContent-Type: " + type + "\r\nContent-Range: bytes " + std::to_string(first) +
         "-999/" + std::to_string(total) + "\r\nContent-Length: " + std::to_string(1000 - first) + "\r\n";
}

// A job that knows the file, which version its bytes are of, and has the given ranges still to fetch; the
// partial file holds "S" bytes.
std::unique_ptr<HttpBench> StoredJob(const std::string& url, std::vector<DownloadNode> map,
                                     const std::string& validator, const std::string& type) {
  auto bench = std::make_unique<HttpBench>(url, [&](DownloadEntity& p) {
    p.fileSize = 1000;
    p.downloadMap = map;
    p.contentType = type;
    p.validator = validator;
  });
  // The file has its full size from the start, as ranges are written in place. Whatever the map
  // does not list counts as fetched: with {500, 200} in the map, 800 bytes are downloaded.
  bench->dir.writeFile("download.bin", std::string(1000, 'S'));
  return bench;
}

// The quotes belong to the validator: it is an entity tag and has to appear in If-Range exactly
// like this.
std::unique_ptr<HttpBench> StoredJob(const ScriptedServer& server, std::vector<DownloadNode> map) {
  return StoredJob(Base(server) + "/f.zip", std::move(map), "\"v1\"", "application/zip");
}

// Both line breaks are part of the search, so a longer value that merely begins with the validator
// does not match.
bool AsksIfRange(const std::string& request, const std::string& validator) {
  return request.find("\r\nIf-Range: " + validator + "\r\n") != std::string::npos;
}

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// {start, length} of every range the job still has to fetch.
Ranges MapOf(Manager::JobContext& job) {
  // Plain pairs can be compared and printed by EXPECT_EQ directly.
  std::vector<DownloadNode> map;
  job.GetDownloadMap(map);
  Ranges ranges;
  for (const DownloadNode& node : map) ranges.emplace_back(node.start, node.length);
  return ranges;
}

TEST(HttpChildWorker, WritesOnlyAMatchingPartialAnswerAndOnlyItsRange) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    std::string header;
    int32_t status;
    bool written;
  };
  const Case cases[] = {
      {"partial for the offset asked", Partial(500, 1000), STATUS_DONE, true},
      {"whole file instead", "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 1000\r\n",
       STATUS_DOWNLOADUP_NO, false},
      {"partial from another offset", Partial(0, 1000), STATUS_DOWNLOADUP_NO, false},
      {"partial of another size", Partial(500, 2000), STATUS_DOWNLOADUP_NO, false},
      {"partial of another type", Partial(500, 1000, "text/html"), STATUS_DOWNLOADUP_NO, false},
      {"206 without a range", "HTTP/1.1 206 Partial\r\nContent-Length: 500\r\n", STATUS_DOWNLOADUP_NO, false},
      {"whole file claiming the range",
       "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Range: bytes 500-999/1000\r\n"
       "Content-Length: 500\r\n",
       STATUS_DOWNLOADUP_NO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](const std::string&, size_t) {
      // Picks the body that fits the header's claim: all of the file for a 200 or a part starting
      // at 0, otherwise the bytes from 500 on.
      const bool whole = c.header.starts_with("HTTP/1.1 200") || c.header.find("bytes 0-") != std::string::npos;
      return Answer(c.header, whole ? kFile : kFile.substr(500));
    });
    // The child's range is 500-699; the bytes after it are another worker's.
    const auto stored = StoredJob(server, {{500, 200}});
    HttpBench& bench = *stored;
    EXPECT_EQ(bench.RunWorker<HttpChildThread>(), c.status);
    ASSERT_TRUE(server.waitForFinished(1));
    // The request is open-ended although the child's range stops at 699. An accepted answer thus
    // brings 500 bytes, of which the worker may write only the first 200.
    EXPECT_NE(server.connection(0).received.find("\r\nRange: bytes=500-\r\n"), std::string::npos);
    EXPECT_TRUE(AsksIfRange(server.connection(0).received, "\"v1\""));
    const std::string file = bench.FileBytes();
    EXPECT_EQ(file.substr(0, 500), std::string(500, 'S'));
    EXPECT_EQ(file.substr(500, 200), c.written ? kFile.substr(500, 200) : std::string(200, 'S'));
    EXPECT_EQ(file.substr(700), std::string(300, 'S'));
    // A refused answer also turns resuming off for the whole job, which the handler hears as the
    // value 0 checked below.
    EXPECT_EQ(bench.job->Resumable(), c.written);
    // A refused answer leaves the range free for another worker.
    EXPECT_EQ(MapOf(*bench.job), (c.written ? Ranges{} : Ranges{{500, 200}}));
    EXPECT_EQ(bench.job->Downloaded(), c.written ? 1000 : 800);
    if (!c.written) {
      EXPECT_EQ(bench.handler.Named("OnDownloadupStateUpdated").at(0).value, 0);
    }
  }
}

TEST(HttpChildWorker, SplitsTheLargestRangeAtItsUpperHalfOnlyOnceItsAnswerIsAccepted) {
  ShortTimeouts timeouts;
  // The limit has to be below the 500 bytes that the new worker would take, or the range would not
  // be split.
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.minBytesPerNewThread = 100; });
  // The odd size makes the rounding visible: 1001 bytes split into 0-500 (501 bytes) and 501-1000
  // (500 bytes).
  const std::string file = RandomBytes(1001, 22);
  struct Case {
    const char* name;
    std::string answer;
    bool accepted;
  };
  const Case cases[] = {
      {"partial answer",
       "HTTP/1.1 206 Partial\r\nContent-Range: bytes 501-1000/1001\r\nContent-Length: 500\r\n\r\n" + file.substr(501),
       true},
      {"whole file", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + file, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({{ReadUntil("\r\n\r\n"), Send(c.answer), Close()}});
    HttpBench bench(Base(server) + "/f.zip");
    bench.dir.writeFile("download.bin", std::string(1001, 'S'));
    // The parent's range: the whole (odd-sized) file, nothing of it written yet.
    bench.job->SetExpectedSize(1001);
    bench.job->SetResumable(true);
    bench.job->AddSegment(9, 0, 1001);

    EXPECT_EQ(bench.RunWorker<HttpChildThread>(), c.accepted ? STATUS_DONE : STATUS_DOWNLOADUP_NO);
    ASSERT_TRUE(server.waitForFinished(1));
    // The lower part keeps the odd byte.
    EXPECT_NE(server.connection(0).received.find("\r\nRange: bytes=501-\r\n"), std::string::npos);
    // After a refusal the parent's range is whole again at 1001 bytes. Had it been shortened for
    // good, nobody would fetch bytes 501 to 1000.
    EXPECT_EQ(MapOf(*bench.job), (c.accepted ? Ranges{{0, 501}} : Ranges{{0, 1001}}));
    EXPECT_EQ(bench.FileBytes(), c.accepted ? std::string(501, 'S') + file.substr(501) : std::string(1001, 'S'));
    EXPECT_EQ(bench.job->Resumable(), c.accepted);
  }
}

TEST(HttpChildWorker, ACutAnswerKeepsWhatArrivedAndFreesTheRest) {
  ShortTimeouts timeouts;
  // The header promises 500 bytes but only 120 follow before the connection closes.
  ScriptedServer server({{ReadUntil("\r\n\r\n"), Send(Partial(500, 1000) + "\r\n" + kFile.substr(500, 120)), Close()}});
  const auto stored = StoredJob(server, {{500, 500}});
  HttpBench& bench = *stored;
  EXPECT_EQ(bench.RunWorker<HttpChildThread>(), STATUS_RECEIVE_ERROR);
  EXPECT_EQ(bench.FileBytes().substr(500, 120), kFile.substr(500, 120));
  EXPECT_EQ(bench.FileBytes().substr(620), std::string(380, 'S'));
  // The range shrinks by what was written: 500 + 120 = 620, and 1000 - 620 = 380 bytes are left.
  EXPECT_EQ(MapOf(*bench.job), (Ranges{{620, 380}}));
  // Unlike a refused answer, a broken connection says nothing against ranges, so the job stays
  // resumable.
  EXPECT_TRUE(bench.job->Resumable());
}

TEST(HttpChildWorker, AStopLeavesItsRangeFreeForAnother) {
  ShortTimeouts timeouts;
  ScriptedServer server({{ReadUntil("\r\n\r\n"), Send(Partial(500, 1000) + "\r\n"),
                          SendInPieces(kFile.substr(500), 10, milliseconds(200))}});
  const auto stored = StoredJob(server, {{500, 500}});
  HttpBench& bench = *stored;
  // The worker is created by hand because Stop has to be called from this thread while Run is busy
  // in another.
  auto worker = std::make_shared<HttpChildThread>(false, nullptr, *bench.job, bench.job->jobId);
  bench.job->AddThread(worker);
  std::atomic<int32_t> status{-1};
  std::thread running([&] { status = worker->Run(); });
  // Stopped once the first bytes are in (a minute at most), long before the last ones.
  for (int i = 0; i < 12000 && bench.job->Downloaded() == 500; ++i) std::this_thread::sleep_for(milliseconds(5));
  worker->Stop(0);
  // The status is final only after the join; -1 would mean that Run had not returned a value.
  running.join();
  EXPECT_EQ(status, STATUS_STOPPED);
  const Ranges map = MapOf(*bench.job);
  ASSERT_EQ(map.size(), 1u);
  // Where the stop falls depends on timing, so only the relations are checked: the start has moved
  // on, and start plus length still gives 1000, for example {600, 400}.
  EXPECT_GT(map[0].first, 500);
  EXPECT_EQ(map[0].first + map[0].second, 1000);
  // Free means that the stopped worker no longer holds the range; left as its own, no other worker
  // could take it.
  EXPECT_EQ(bench.job->FreeSegmentCount(), 1);
}

// A resumed job asks only for what it lacks, from its first request on.
TEST(HttpResumedWorker, FirstRequestAsksForTheFirstStoredRange) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    std::string ranged;  // the answer's header to the request with a range
  };
  const Case cases[] = {
      {"the part names its type", Partial(300, 1000)},
      // The type the job knows stands.
      {"the part names no type",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 300-999/1000\r\nContent-Length: 700\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](const std::string& request, size_t) {
      // A request without the range gets the whole file instead, so a worker that first asked for
      // everything would be caught by the checks on the request and the connection count.
      if (request.find("\r\nRange: bytes=300-\r\n") != std::string::npos) return Answer(c.ranged, kFile.substr(300));
      return Answer("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 1000\r\n", kFile);
    });
    // Two gaps with fetched bytes between them: the answer runs from 300 to 999, but the worker
    // has to stop writing at 500, even though 700-999 is missing too and passes by on the same
    // connection.
    const auto stored = StoredJob(server, {{300, 200}, {700, 300}});
    HttpBench& bench = *stored;
    // Done here refers to the worker's own range, not to the job, which still lacks 300 bytes.
    EXPECT_EQ(bench.RunWorker<HttpResumedThread>(), STATUS_DONE);
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connectionCount(), 1u);
    EXPECT_NE(server.connection(0).received.find("\r\nRange: bytes=300-\r\n"), std::string::npos);
    EXPECT_TRUE(AsksIfRange(server.connection(0).received, "\"v1\""));
    const std::string file = bench.FileBytes();
    EXPECT_EQ(file.substr(0, 300), std::string(300, 'S'));
    EXPECT_EQ(file.substr(300, 200), kFile.substr(300, 200));
    EXPECT_EQ(file.substr(500), std::string(500, 'S'));
    EXPECT_EQ(MapOf(*bench.job), (Ranges{{700, 300}}));
    // Free ranges remain: further connections may take them.
    EXPECT_TRUE(bench.job->Resumable());
    EXPECT_EQ(bench.handler.Named("OnDownloadupStateUpdated").back().value, 1);
  }
}

TEST(HttpResumedWorker, AChangedFileIsNeverWrittenInto) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    std::string answer;  // to the request for the stored range
    int32_t status;
    bool resumable;
  };
  const std::string whole = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 1000\r\n";
  // The first five rows show a different file by size, type or tag, and fail with a mismatch
  // status while the job stays resumable. In the last two nothing contradicts the stored file, but
  // the server did not deliver the range asked for, so only resuming is turned off.
  const Case cases[] = {
      {"other size", "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 999\r\n",
       STATUS_RESUMING_FILES_MISMATCH, true},
      {"other type", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n",
       STATUS_CONTENT_TYPE_MISMATCH, true},
      {"other version", "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nETag: \"v2\"\r\nContent-Length: 1000\r\n",
       STATUS_RESUMING_FILES_MISMATCH, true},
      {"a part of a file of other size", Partial(300, 1200), STATUS_RESUMING_FILES_MISMATCH, true},
      {"a part of a file of other type", Partial(300, 1000, "text/html"), STATUS_CONTENT_TYPE_MISMATCH, true},
      {"range ignored", whole, STATUS_DOWNLOADUP_NO, false},
      {"range lies about its start", Partial(0, 1000), STATUS_DOWNLOADUP_NO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body is the same in every case, even where the header describes a part or another size,
    // since none of it may reach the file.
    ScriptedServer server([&](const std::string&, size_t) { return Answer(c.answer, kFile); });
    const auto stored = StoredJob(server, {{300, 700}});
    HttpBench& bench = *stored;
    EXPECT_EQ(bench.RunWorker<HttpResumedThread>(), c.status);
    EXPECT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connectionCount(), 1u);
    EXPECT_NE(server.connection(0).received.find("\r\nRange: bytes=300-\r\n"), std::string::npos);
    EXPECT_EQ(bench.FileBytes(), std::string(1000, 'S'));
    EXPECT_EQ(MapOf(*bench.job), (Ranges{{300, 700}}));
    EXPECT_EQ(bench.job->Resumable(), c.resumable);
  }
}

TEST(HttpRangeWorker, NginxSendsAPartOnlyOfTheVersionTheJobHolds) {
  ShortTimeouts timeouts;
  NginxPeer nginx;
  const std::string path = nginx.putFile("f.bin", kFile);
  // Writing a file sets its modification time to the present, so this has to follow each putFile.
  // ASSERT_EQ needs a function returning void and leaves only this lambda, not the test.
  const auto modified = [&path](time_t when) {
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  };
  modified(1000000000);
  // The first worker learns the version from the server: nginx's tag is the time and size in hexadecimal.
  HttpBench first(nginx.httpUrl("/f.bin"));
  ASSERT_EQ(first.RunWorker<HttpParentThread>(), STATUS_DONE);
  // 1000000000 seconds is 3b9aca00 and 1000 bytes is 3e8 in hexadecimal.
  const std::string tag = "\"3b9aca00-3e8\"";
  ASSERT_EQ(first.job->Validator(), tag);
  EXPECT_EQ(first.handler.Named("OnRemoteValidatorKnown").at(0).text, tag);
  // The same moment, 1000000000 seconds after the epoch, as an HTTP date. If-Range takes either a
  // tag or a date, so a job may hold either form as its validator.
  const std::string date = "Sun, 09 Sep 2001 01:46:40 GMT";
  // Same length as kFile, so a comparison of sizes could not notice the change; only the validator
  // can.
  const std::string changed = RandomBytes(1000, 23);

  struct Case {
    const char* name;
    std::string validator;
    bool fileChanged;  // since the job's bytes were fetched: same size, new content and time
  };
  const Case cases[] = {
      {"same version, by its tag", tag, false},
      {"same version, by its date", date, false},
      {"changed, by its tag", tag, true},
      {"changed, by its date", date, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nginx.putFile("f.bin", c.fileChanged ? changed : kFile);
    // An hour's difference changes both the tag and the date, which counts in whole seconds.
    modified(c.fileChanged ? 1000003600 : 1000000000);
    const auto stored = StoredJob(nginx.httpUrl("/f.bin"), {{500, 200}}, c.validator, "");
    HttpBench& bench = *stored;
    // When If-Range no longer matches, nginx ignores the range and sends the whole file with 200,
    // which the child refuses like any other answer that is not the part it asked for.
    EXPECT_EQ(bench.RunWorker<HttpChildThread>(), c.fileChanged ? STATUS_DOWNLOADUP_NO : STATUS_DONE);
    const std::string file = bench.FileBytes();
    EXPECT_EQ(file.substr(500, 200), c.fileChanged ? std::string(200, 'S') : kFile.substr(500, 200));
    EXPECT_EQ(file.substr(0, 500) + file.substr(700), std::string(800, 'S'));
    EXPECT_EQ(bench.job->Resumable(), !c.fileChanged);
  }
}

}  // namespace
