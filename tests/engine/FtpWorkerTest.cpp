// The FTP workers against scripted servers: the replies and faults a real server will not produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FtpBench.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/WorkerResult.h"
#include "support/ScriptedServer.h"
#include "support/TestData.h"

namespace {

using namespace FtpTesting;
using namespace TestSupport;
using namespace Exceptions;
using namespace EventsHandling;
using Threads::FtpChildThread;
using Threads::FtpParentThread;
using Threads::FtpResumedThread;
using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// A closed connection carries whatever errno held: nothing to compare.
constexpr int32_t kAnyCode = -1;

// The control script followed by one more read, which records any command the worker should not send.
Script ControlScriptThenListen(const std::vector<Exchange>& exchanges) {
  Script script = ControlScript(exchanges);
  script.push_back(ReadLine());
  return script;
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before a worker opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each script ends by reading one more command without answering it. When the server then closes,
// a worker that got through the login fails with the closed-connection status, while a refused
// login fails with the reply's code and sends nothing further.
TEST(FtpWorkerLogin, FollowsTheServersRepliesAndNeverLogsCredentials) {
  struct Case {
    const char* name;
    Script script;
    std::string commands;  // what the server must have received
    int32_t status;
    int32_t errorCode;
  };
  // Sent in pieces of 13 bytes, which match only the first line; later pieces end in the middle of
  // lines. The worker must wait for "230 " before it sends TYPE I.
  const std::string multiLine = "230-Welcome\r\n rules apply\r\n230-and more\r\n230 Logged in\r\n";
  const Case cases[] = {
      {"230 without PASS",
       {Send("220 ready\r\n"), ReadLine(), Send("230 No password needed\r\n"), ReadLine()},
       "USER kavo\r\nTYPE I\r\n",
       STATUS_FTP_CONNECTION_CLOSED,
       kAnyCode},
      {"multi-line 230 in pieces",
       {Send("220 ready\r\n"), ReadLine(), Send("331 Password\r\n"), ReadLine(),
        SendInPieces(multiLine, 13, Milliseconds(60)), ReadLine()},
       "USER kavo\r\nPASS secret\r\nTYPE I\r\n",
       STATUS_FTP_CONNECTION_CLOSED,
       kAnyCode},
      {"332 asks for an account",
       {Send("220 ready\r\n"), ReadLine(), Send("331 Password\r\n"), ReadLine(), Send("332 Need account\r\n"),
        ReadLine()},
       "USER kavo\r\nPASS secret\r\n",
       STATUS_UNSUPPORTED_FEATURE,
       332},
      {"530 refuses the password",
       {Send("220 ready\r\n"), ReadLine(), Send("331 Password\r\n"), ReadLine(), Send("530 Login incorrect\r\n"),
        ReadLine()},
       "USER kavo\r\nPASS secret\r\n",
       STATUS_FTP_LOGIN_REFUSED,
       530},
  };
  TestSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.script});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status);
    if (c.errorCode != kAnyCode) {
      EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    }
    // The record of received bytes is complete only once the script has finished, so wait before
    // reading it.
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, c.commands);

    // The log must show one asterisk for each character: four for "kavo", six for "secret".
    // sent[1] is read only where a PASS command is expected.
    const std::vector<std::string> sent = bench.handler.LogTexts(JOBLOG_FTP_COMMAND_SENT);
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0], "USER ****");
    if (c.commands.find("PASS") != std::string::npos) {
      EXPECT_EQ(sent[1], "PASS ******");
    }
    // Goes over every log line, not just the commands, since a reply or an error text could also
    // repeat the credentials.
    for (const LogLine& line : bench.handler.Log()) {
      EXPECT_EQ(line.text.find("kavo"), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
    }
  }
}

TEST(FtpWorkerLogin, MultiLineReplyIsLoggedLineByLineAndActedOnAtItsLastLine) {
  TestSettings settings;
  // The first 13 bytes are exactly "230-Welcome\r\n"; the second piece stops between the carriage
  // return and line feed of " rules apply", so a line end is split across two receives as well.
  ScriptedServer server({{Send("220 ready\r\n"), ReadLine(),
                          SendInPieces("230-Welcome\r\n rules apply\r\n230 Logged in\r\n", 13, Milliseconds(80)),
                          ReadLine()}});
  FtpBench bench("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin");
  // The status is left unchecked: the server closes after TYPE I, so the run fails anyway, and
  // only the log matters here.
  bench.RunWorker<FtpParentThread>();
  std::vector<LogLine> log = bench.handler.Log();
  // From the USER line up to TYPE I: every reply line, then the next command.
  const auto user = std::find(log.begin(), log.end(), LogLine{JOBLOG_FTP_COMMAND_SENT, "USER ****"});
  ASSERT_NE(user, log.end());
  const std::vector<LogLine> expected = {
      {JOBLOG_FTP_COMMAND_SENT, "USER ****"},
      {JOBLOG_FTP_GOOD_REPLY, "220 ready\r\n"},
      {JOBLOG_FTP_GOOD_REPLY, "230-Welcome\r\n"},
      {JOBLOG_FTP_GOOD_REPLY, " rules apply\r\n"},
      {JOBLOG_FTP_GOOD_REPLY, "230 Logged in\r\n"},
      {JOBLOG_FTP_COMMAND_SENT, "TYPE I\r\n"},
  };
  // Adding the expected length to the iterator is valid only if that many entries follow it.
  ASSERT_GE(log.end() - user, static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_EQ(std::vector<LogLine>(user, user + expected.size()), expected);
}

TEST(FtpWorkerLogin, RedirectedJobAsksForCredentials) {
  TestSettings settings;
  {
    // Nobody answers the question for credentials, so the job counts as stopped, not as a failed
    // connection to port 1.
    FtpBench declined("ftp://127.0.0.1:1/a.bin", [](DownloadEntity& p) { p.redirectedToFtp = true; });
    EXPECT_EQ(declined.RunWorker<FtpParentThread>(), STATUS_STOPPED);
  }
  // The 530 answers USER directly, so no PASS is sent and the received text ends after the user
  // name.
  ScriptedServer server({{Send("220 ready\r\n"), ReadLine(), Send("530 No\r\n"), ReadLine()}});
  FtpBench answered("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin",
                    [](DownloadEntity& p) { p.redirectedToFtp = true; });
  answered.handler.answerCredentials = true;
  answered.handler.user = "other";
  answered.handler.password = "pw";
  EXPECT_EQ(answered.RunWorker<FtpParentThread>(), STATUS_FTP_LOGIN_REFUSED);
  ASSERT_TRUE(server.waitForFinished(1));
  EXPECT_EQ(server.connection(0).received, "USER other\r\n");
  // The answered user name must also reach the job's parameters, not just this one connection.
  EXPECT_EQ(answered.job->ActiveParameters().user, "other");
}

TEST(FtpWorkerLogin, FtpProxyLearnsTheServerFromTheUserName) {
  struct Case {
    const char* name;
    std::string greeting;
    std::string commands;
    int32_t status;
  };
  const Case cases[] = {
      {"greeting 220", "220 proxy ready\r\n", "USER kavo@localhost\r\nPASS secret\r\nTYPE I\r\n",
       STATUS_FTP_CONNECTION_CLOSED},
      {"greeting 421", "421 Too many users\r\n", "", STATUS_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Exchange> login = {{"USER kavo@localhost", "331 Password required\r\n"},
                                         {"PASS secret", "230 Logged in\r\n"},
                                         {"TYPE I", ""}};
    Script script = ControlScript(login, c.greeting);
    // After a 421 greeting no command may follow, so the login script is replaced by a single read
    // that would record one.
    if (c.status == STATUS_PROTOCOL_ERROR) script = {Send(c.greeting), ReadLine()};
    ScriptedServer proxy({script});
    TestSettings settings([&](EngineSettingsValues& v) {
      v.anyProxyEnabled = true;
      v.proxyFlags = PROXY_FLAG_FTP;
      v.ftpProxy = {proxy.port(), "127.0.0.1", 0, "", ""};
    });
    FtpBench bench("ftp://localhost/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status);
    ASSERT_TRUE(proxy.waitForFinished(1));
    EXPECT_EQ(proxy.connection(0).received, c.commands);
    if (c.status == STATUS_PROTOCOL_ERROR) {
      EXPECT_EQ(bench.handler.Log().back(), (LogLine{JOBLOG_WORKER_FINISHED, ""}));
      const std::vector<LogLine> log = bench.handler.Log();
      // The refused greeting is looked up as an entry with an empty text and with 421 as its
      // number.
      EXPECT_NE(std::find(log.begin(), log.end(), LogLine{JOBLOG_FTP_BAD_REPLY, "", 421}), log.end());
    } else {
      // The mask covers the host as well: "kavo@localhost" has 4 + 1 + 9 = 14 characters.
      EXPECT_EQ(bench.handler.LogTexts(JOBLOG_FTP_COMMAND_SENT).front(), "USER " + std::string(14, '*'));
    }
  }
}

// A reply must be whole within the receive time-out from its command, however the server spreads it out.
TEST(FtpWorkerReplies, ATrickledReplyEndsAtTheReceiveTimeOut) {
  // Every pause is far shorter than the time-out of one second, so a clock restarted at each
  // receive would never run out. Only a limit on the whole reply ends these cases.
  struct Case {
    const char* name;
    Script script;
    std::string commands;  // what the server must have received
  };
  std::string manyLines;
  // Thirty lines of 13 bytes match the piece size, so each piece completes a line; at 100 ms
  // apiece the last line comes after about three seconds.
  for (int i = 0; i < 30; ++i) manyLines += "230-Welcome\r\n";
  manyLines += "230 Logged in\r\n";
  const Case cases[] = {
      {"greeting a byte at a time",
       {SendInPieces("220 " + std::string(40, 'x') + "\r\n", 1, Milliseconds(50)), ReadLine()},
       ""},
      {"login reply a line at a time",
       {Send("220 ready\r\n"), ReadLine(), SendInPieces(manyLines, 13, Milliseconds(100)), ReadLine()},
       "USER kavo\r\n"},
  };
  TestSettings settings([](EngineSettingsValues& v) { v.receiveTimeout = ACE_Time_Value(1); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.script});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_RECEIVE_ERROR);
    // The code tells a time-out apart from a connection that the server closed, which would
    // otherwise look like the same receive error.
    EXPECT_EQ(bench.job->LastErrorCode(), ETIME);
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, c.commands);
  }
}

// The same holds for an HTTP proxy's answer to the CONNECT that opens the tunnel to the server.
TEST(FtpWorkerReplies, ATrickledProxyAnswerEndsAtTheReceiveTimeOut) {
  // The answer has 39 bytes, so at 50 ms a byte it takes nearly two seconds against a time-out of
  // one.
  ScriptedServer proxy(
      {{ReadUntil("\r\n\r\n"), SendInPieces("HTTP/1.1 200 Connection established\r\n\r\n", 1, Milliseconds(50)),
        ReadLine()}});
  TestSettings settings([&proxy](EngineSettingsValues& v) {
    v.receiveTimeout = ACE_Time_Value(1);
    // The HTTP proxy serves FTP jobs only when it serves every protocol.
    v.anyProxyEnabled = true;
    v.proxyFlags = PROXY_FLAG_SOCKS | PROXY_FLAG_HTTP;
    v.useHttpProxyForAll = true;
    v.httpProxy = {proxy.port(), "127.0.0.1", 0, "", ""};
  });
  // Port 21 appears only in the CONNECT request; the test needs no server there, because the
  // tunnel never opens.
  FtpBench bench("ftp://127.0.0.1:21/a.bin");
  EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_HTTPPROXY_CONNECT_FAILED);
  EXPECT_EQ(bench.job->LastErrorCode(), ETIME);
  ASSERT_TRUE(proxy.waitForFinished(1));
  EXPECT_TRUE(proxy.connection(0).received.starts_with("CONNECT 127.0.0.1:21 ")) << proxy.connection(0).received;
}

// The reply that ends a transfer is due once the data has ended, however long the data took.
TEST(FtpWorkerReplies, ATransferLongerThanTheTimeOutStillGetsItsFinalReply) {
  struct Case {
    const char* name;
    bool slowListing;
    bool slowFile;
  };
  const Case cases[] = {{"slow listing", true, false}, {"slow file of unknown size", false, true}};
  // Ten pieces 200 ms apart: twice the receive time-out in all. The final reply follows shortly after.
  const auto slowly = [](const std::string& bytes) {
    // The added 1 keeps the piece size above zero for short texts and the number of pieces at ten
    // or fewer: 50000 bytes go out as nine pieces of 5001 and one of 4991.
    return SendInPieces(bytes, bytes.size() / 10 + 1, Milliseconds(200));
  };
  const auto finalReply = [](Script& script, bool slow) {
    // The stall outlasts the roughly two seconds of slow data, so the 226 comes after the data has
    // ended. Measured from the command instead, it would be more than a second overdue.
    if (slow) script.push_back(Stall(Milliseconds(2200)));
    script.push_back(Send("226 Transfer complete\r\n"));
  };
  TestSettings settings([](EngineSettingsValues& v) { v.receiveTimeout = ACE_Time_Value(1); });
  const std::string content = RandomBytes(50000, 17);
  const std::string listing = UnixLine("a.bin", content.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripts are used in the order of the connections: the first serves the listing, the
    // second the file.
    ScriptedServer data({{c.slowListing ? slowly(listing) : Send(listing), Close()},
                         {c.slowFile ? slowly(content) : Send(content), Close()}});
    const std::vector<Exchange> login = Join({LoginExchanges(), ProbeExchanges()});
    // Only the part up to the first PASV fits the plain command and reply form; from LIST on, the
    // script is put together by hand because a pause may have to go between the 150 and the 226.
    Script script =
        ControlScript(Join({login, {{"CWD a.bin", "550 Not a directory\r\n"}, {"PASV", PassiveReply(data.port())}}}));
    script.push_back(ReadLine());  // LIST
    script.push_back(Send("150 Listing\r\n"));
    finalReply(script, c.slowListing);
    // With SIZE refused the file's end is known only from the closed data connection, so the
    // worker has to wait for the final reply to learn whether the transfer succeeded.
    for (const Exchange& exchange : std::vector<Exchange>{{"SIZE a.bin", "550 Unknown size\r\n"},
                                                          {"PASV", PassiveReply(data.port())},
                                                          {"RETR a.bin", "150 Sending\r\n"}}) {
      script.push_back(ReadLine());
      script.push_back(Send(exchange.reply));
    }
    finalReply(script, c.slowFile);
    script.push_back(ReadLine());
    ScriptedServer control({script});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_DONE);
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
  }
}

// No server sends reply lines of kilobytes; such a line is malformed, whether it ends or not.
TEST(FtpWorkerReplies, OverlongReplyLinesAreMalformed) {
  struct Case {
    const char* name;
    std::string passiveReply;  // given the data port
    bool ends;
  };
  // The padding alone is as long as the longest allowed line, so with "227 " in front the line is
  // 4 bytes over the limit before any line end can come.
  const std::string padding(Threads::FtpReplyReader::kMaxLine, ' ');
  TestSettings settings;
  // Shared by both cases, as neither is expected to connect to it.
  ScriptedServer data({{Send(UnixLine("a.bin", 10)), Close()}});
  const Case cases[] = {
      {"a 227 reply padded past the limit", "227 " + padding + PassiveReply(data.port()).substr(4), true},
      {"a reply line that never ends", "227 " + padding, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Exchange> exchanges = Join(
        {LoginExchanges(), ProbeExchanges(), {{"CWD a.bin", "550 Not a directory\r\n"}, {"PASV", c.passiveReply}}});
    Script script = ControlScript(exchanges);
    // Keeps the connection open after the unfinished line, so the worker has to refuse it for its
    // length and cannot take the server's close as the reason.
    if (!c.ends) script.push_back(Stall(Milliseconds(4000)));
    script.push_back(ReadLine());
    ScriptedServer control({script});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_PROTOCOL_UNEXPECTED_RESPONSE);
    EXPECT_EQ(bench.job->LastErrorCode(), EMSGSIZE);
    // The padded reply still holds a valid port; the worker must not act on any part of a line it
    // refuses.
    EXPECT_EQ(data.connectionCount(), 0u);
  }
}

// The worker tries REST 50 and, if that is accepted, takes it back with REST 0. A refused REST 50
// only marks the job as not resumable and the run goes on to CWD. A refused REST 0 ends the
// worker, since the server's restart position would stay at 50.
TEST(FtpWorkerResumeProbe, RefusalsDecideWhetherTheJobResumes) {
  struct Case {
    const char* name;
    std::vector<Exchange> probe;
    int32_t status;
    int32_t errorCode;
    bool resumable;
  };
  const Case cases[] = {
      {"REST 50 refused: not resumable, no REST 0",
       {{"REST 50", "502 Command not implemented\r\n"}, {"CWD a.bin", ""}}, STATUS_FTP_CONNECTION_CLOSED, kAnyCode,
       false},
      {"REST 0 refused after REST 50",
       {{"REST 50", "350 Restarting\r\n"}, {"REST 0", "501 Bad argument\r\n"}}, STATUS_PROTOCOL_UNEXPECTED_RESPONSE,
       501, true},
  };
  TestSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Exchange> exchanges = Join({LoginExchanges(), c.probe});
    ScriptedServer server({ControlScript(exchanges)});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status);
    if (c.errorCode != kAnyCode) {
      EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    }
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, Commands(exchanges));
    // The first report reflects the answer to REST 50 alone, so it is true in the second case even
    // though the run then fails. front() needs a report to exist.
    ASSERT_FALSE(bench.handler.DownloadupStates().empty());
    EXPECT_EQ(bench.handler.DownloadupStates().front(), c.resumable);
    // Neither run got as far as a file, so the job itself must not count as resumable, nor be
    // allowed more workers, whatever was reported on the way.
    EXPECT_FALSE(bench.job->Resumable());
    EXPECT_FALSE(bench.job->GrowthAllowed());
  }
}

// A whole download by the parent worker: size from SIZE, the file from RETR, wherever the 227 reply
// points.
TEST(FtpParentWorker, DownloadsTheFileOverTheControlPeerWhateverHostThePassiveReplyNames) {
  struct Case {
    const char* name;
    std::string host;
  };
  const Case cases[] = {{"the server's own address", "127,0,0,1"}, {"another host", "127,0,0,2"}};
  TestSettings settings;
  const std::string content = RandomBytes(100000, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One connection for the listing and one for the file; each is closed by the server, which is
    // how FTP marks the end of the data.
    ScriptedServer data({{Send(UnixLine("a.bin", content.size())), Close()}, {Send(content), Close()}});
    const std::vector<Exchange> exchanges =
        ParentExchanges(data.port(), SizeReply(content.size()), "150 Sending\r\n", c.host);
    ScriptedServer control({ControlScriptThenListen(exchanges)});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_DONE);
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    ASSERT_TRUE(control.waitForFinished(1));
    EXPECT_EQ(control.connection(0).received, Commands(exchanges));
    EXPECT_EQ(bench.handler.SizesKnown(), std::vector<int64_t>{static_cast<int64_t>(content.size())});
    // The three reports must all be true; a single false one in between would tell the user that
    // the download could not be resumed.
    EXPECT_EQ(bench.handler.DownloadupStates(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(bench.job->ExpectedSize(), static_cast<int64_t>(content.size()));
    // An empty map means that no range is left to fetch.
    EXPECT_TRUE(bench.Map().empty());
  }
}

TEST(FtpParentWorker, UnknownSizeIsReadToTheEndAndNeedsTheTransferCompleteReply) {
  struct Case {
    const char* name;
    std::string finalReply;
    int32_t status;
    int32_t errorCode;
  };
  const Case cases[] = {
      {"226 after the data", "226 Transfer complete\r\n", STATUS_DONE, 0},
      {"426 after the data", "426 Connection closed; transfer aborted\r\n", STATUS_RECEIVE_ERROR, 426},
  };
  TestSettings settings;
  const std::string content = RandomBytes(70001, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer data({{Send(UnixLine("a.bin", content.size())), Close()}, {Send(content), Close()}});
    // The 550 to SIZE leaves the worker without a size, so it reads until the data connection
    // closes. That close alone does not prove the file whole, so the reply that follows decides
    // between success and failure.
    const std::vector<Exchange> exchanges = ParentExchanges(data.port(), "550 SIZE not allowed in ASCII mode\r\n");
    Script script = ControlScript(exchanges);
    script.push_back(Stall(Milliseconds(300)));  // the reply comes once the data has ended
    script.push_back(Send(c.finalReply));
    script.push_back(ReadLine());
    ScriptedServer control({script});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status);
    EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    // The bytes are the same in both cases: a 426 makes the run fail but does not remove what was
    // received.
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    // Since SIZE gave nothing, the expected size is checked against the 70001 bytes that really
    // came.
    EXPECT_EQ(bench.job->ExpectedSize(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(bench.handler.LogTexts(JOBLOG_FTP_BAD_REPLY).front(), "550 SIZE not allowed in ASCII mode\r\n");
    // Without a known size there is nothing to measure a remainder against, so the job is not
    // resumable and its map stays empty even after the 426.
    EXPECT_FALSE(bench.job->Resumable());
    EXPECT_TRUE(bench.Map().empty());
  }
}

TEST(FtpParentWorker, RetrRefusalEndsTheWorkerAtOnce) {
  // Waiting for data after the refusal would take the receive time-out, or the stalled data connection's minute.
  TestSettings settings([](EngineSettingsValues& v) { v.receiveTimeout = ACE_Time_Value(60); });
  ScriptedServer data({{Send(UnixLine("a.bin", 10)), Close()}, {Stall(Milliseconds(60000))}});
  const std::vector<Exchange> exchanges =
      ParentExchanges(data.port(), SizeReply(10), "550 a.bin: Permission denied\r\n");
  ScriptedServer control({ControlScriptThenListen(exchanges)});
  FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_FTP_RETR_FAILED);
  // Half a minute lies well below both possible waits of a minute, yet leaves a slow machine
  // plenty of room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(bench.job->LastErrorCode(), 550);
  EXPECT_EQ(bench.handler.LogTexts(JOBLOG_FTP_BAD_REPLY).back(), "550 a.bin: Permission denied\r\n");
  // Nothing came: no file, and no range that a later run could take for a download to continue.
  EXPECT_FALSE(std::filesystem::exists(bench.dir.pathOf("download.bin")));
  EXPECT_TRUE(bench.Map().empty());
  EXPECT_FALSE(bench.job->Resumable());
  // Earlier reports may have said that the job can resume; the last one has to take that back, as
  // there is nothing to resume from.
  EXPECT_FALSE(bench.handler.DownloadupStates().back());
}

// A data connection that ends before the file's known size was received ends a failed transfer, however
// the server ends it.
TEST(FtpParentWorker, DroppedDataConnectionKeepsWhatArrivedAndReleasesTheRest) {
  struct Case {
    const char* name;
    Step close;
  };
  const Case cases[] = {{"reset", CloseAbruptly()}, {"closed normally", Close()}};
  TestSettings settings;
  const std::string content = RandomBytes(200000, 13);
  // Less than half of the 200000 bytes that SIZE announces, so even a normal close comes too early
  // and must count as a failure.
  const size_t sent = 90000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pause lets the bytes arrive before the close: a reset drops whatever the client has not read yet.
    ScriptedServer data({{Send(UnixLine("a.bin", content.size())), Close()},
                         {Send(content.substr(0, sent)), Stall(Milliseconds(300)), c.close}});
    const std::vector<Exchange> exchanges = ParentExchanges(data.port(), SizeReply(content.size()));
    ScriptedServer control({ControlScriptThenListen(exchanges)});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_RECEIVE_ERROR);
    const Ranges map = bench.Map();
    // The checks below read map[0], so the test ends here unless exactly one range is left.
    ASSERT_EQ(map.size(), 1u);
    const int64_t kept = map[0].first;
    EXPECT_GT(kept, 0);
    // How much the worker stored before the close is a matter of timing, so only the bounds are
    // fixed. If all 90000 bytes were kept, the remaining range would be {90000, 110000}.
    EXPECT_LE(kept, static_cast<int64_t>(sent));
    EXPECT_EQ(map[0].second, static_cast<int64_t>(content.size()) - kept);
    // What the map counts as done must really be in the file; otherwise a later run would resume
    // behind bytes that are missing or wrong.
    EXPECT_EQ(bench.FileBytes().substr(0, kept), content.substr(0, kept));
    // The rest must be back among the free segments, or no other worker could take it up.
    EXPECT_EQ(bench.FreeSegments(), 1);
    EXPECT_TRUE(bench.job->Resumable());
    EXPECT_EQ(bench.job->ExpectedSize(), static_cast<int64_t>(content.size()));
  }
}

TEST(FtpParentWorker, StoppedWorkerLeavesTheRestOfItsRangeFree) {
  TestSettings settings;
  const std::string content = RandomBytes(100000, 15);
  // Ten pieces of 10000 bytes with half a second between them keep the transfer going for over
  // four seconds, which leaves time to stop it in the middle.
  ScriptedServer data(
      {{Send(UnixLine("a.bin", content.size())), Close()}, {SendInPieces(content, 10000, Milliseconds(500)), Close()}});
  const std::vector<Exchange> exchanges = ParentExchanges(data.port(), SizeReply(content.size()));
  ScriptedServer control({ControlScriptThenListen(exchanges)});
  FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin");
  // Created here instead of through RunWorker, because the stopping thread needs the worker
  // itself. The thread shares it by reference, so it must be joined before this pointer and the
  // bench go away.
  auto worker = std::make_shared<FtpParentThread>(false, nullptr, *bench.job, bench.job->jobId);
  // Stopped once the first bytes are in (a minute at most), long before the last ones.
  std::thread stopper([&] {
    // 12000 rounds of 5 ms bound the wait to a minute, so a download that never starts still gets
    // stopped and the test ends.
    for (int i = 0; i < 12000 && bench.job->Downloaded() == 0; ++i) std::this_thread::sleep_for(Milliseconds(5));
    worker->Stop(Manager::JOB_STOPPING);
  });
  // An EXPECT rather than an ASSERT: returning from the test before the join would destroy a
  // running std::thread and terminate the program.
  EXPECT_EQ(bench.Run(worker), STATUS_STOPPED);
  stopper.join();
  const int64_t kept = bench.job->Downloaded();
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, static_cast<int64_t>(content.size()));
  // The free range must start exactly where the stored bytes end: with 30000 bytes kept it would
  // be {30000, 70000}.
  EXPECT_EQ(bench.Map(), (Ranges{{kept, static_cast<int64_t>(content.size()) - kept}}));
  EXPECT_EQ(bench.FreeSegments(), 1);
  EXPECT_EQ(bench.FileBytes().substr(0, kept), content.substr(0, kept));
}

// A folder's listing, named by its path or by an empty one (the login folder, which needs no CWD).
TEST(FtpParentWorker, FolderListingReportsOnlyNamesInsideTheFolder) {
  struct Case {
    const char* name;
    // The path "/" leaves no folder name to change to, so its list of folder commands is empty and
    // the listing is taken where the login ends up.
    std::string path;
    std::vector<Exchange> changeFolder;
  };
  const Case cases[] = {
      {"a folder's path", "/pub", {{"CWD pub", "250 Directory changed\r\n"}}},
      {"an empty path", "/", {}},
  };
  TestSettings settings;
  // Of the six entries only the last two may be reported. "." and ".." are not files of the
  // folder, and the names with a slash point outside it or into a subfolder. The link is listed
  // under its own name, without the arrow and its target.
  const std::string listing =
      "total 5\r\n"
      "drwxr-xr-x 2 u g 4096 Jan 12 10:30 .\r\n"
      "drwxr-xr-x 2 u g 4096 Jan 12 10:30 ..\r\n"
      "-rw-r--r-- 1 u g 10 Jan 12 10:30 ../../outside\r\n"
      "-rw-r--r-- 1 u g 11 Jan 12 10:30 sub/inner\r\n"
      "lrwxrwxrwx 1 u g 12 Jan 12 10:30 latest -> a.bin\r\n"
      "-rw-r--r-- 1 u g 13 Jan 12 10:30 a b.bin\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer data({{Send(listing), Close()}});
    // After a successful CWD the listing is asked for without a path. Its 150 and 226 come
    // together in one send, so the worker must keep the second reply until the data has been read.
    const std::vector<Exchange> exchanges = Join({
        LoginExchanges(),
        ProbeExchanges(),
        c.changeFolder,
        {{"PASV", PassiveReply(data.port())}, {"LIST -la", "150 Listing\r\n226 Done\r\n"}},
    });
    ScriptedServer control({ControlScriptThenListen(exchanges)});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + c.path);
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_DONE);
    ASSERT_TRUE(control.waitForFinished(1));
    EXPECT_EQ(control.connection(0).received, Commands(exchanges));
    EXPECT_EQ(bench.handler.FolderListCount(), 1);
    std::vector<std::pair<std::string, int64_t>> entries;
    for (const auto& entry : bench.handler.FolderList()) entries.emplace_back(entry.name, entry.size);
    // The blank in "a b.bin" belongs to the name, so the name has to run to the end of the line
    // instead of stopping at the next blank.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int64_t>>{{"latest", 12}, {"a b.bin", 13}}));
    EXPECT_TRUE(bench.Map().empty());
  }
}

// A listing bounds what it costs: its entries by the setting, its size by what a folder could hold; the log
// gets a line about it, never its text.
TEST(FtpParentWorker, FolderListingIsBounded) {
  struct Case {
    const char* name;
    int32_t maxEntries;
    std::string listing;
    size_t times;  // the server sends the listing that many times over
    int32_t status;
    int32_t errorCode;
    std::vector<std::string> names;  // reported
    std::vector<std::string> log;    // what the log says of the listing
  };
  // The three lines are equally long, which lets the expected log texts be computed from the
  // length of one.
  const std::string fileA = UnixLine("a", 1);
  const std::string fileB = UnixLine("b", 2);
  const std::string fileC = UnixLine("c", 3);
  // 64 << 20 is 67108864 bytes. Dividing this by the line length and adding one gives the smallest
  // number of lines that exceeds the bound.
  const size_t largestListing = 64 << 20;  // the workers' bound
  const Case cases[] = {
      {"more entries than the setting",
       2,
       "total 3\r\n" + fileA + fileB + fileC,
       1,
       STATUS_DONE,
       0,
       {"a", "b"},
       {"Listing of " + std::to_string(9 + 3 * fileA.size()) + " bytes in 4 lines",
        "Listing cut: only its first 2 entries are shown"}},
      {"as many entries as the setting",
       3,
       fileA + fileB + fileC,
       1,
       STATUS_DONE,
       0,
       {"a", "b", "c"},
       {"Listing of " + std::to_string(3 * fileA.size()) + " bytes in 3 lines"}},
      {"larger than any folder's",
       100000,
       fileA,
       largestListing / fileA.size() + 1,
       STATUS_PROTOCOL_UNEXPECTED_RESPONSE,
       EMSGSIZE,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, as the entry limit differs.
    TestSettings settings([&c](EngineSettingsValues& v) { v.maxFtpListingEntries = c.maxEntries; });
    std::string listing;
    listing.reserve(c.listing.size() * c.times);
    for (size_t i = 0; i < c.times; ++i) listing += c.listing;
    // Moved all the way: a listing of many megabytes is not copied. Sending 64 MiB may take a while on a
    // loaded machine under a sanitizer: the send gets more time than a usual step.
    std::vector<Script> dataScripts(1);
    // The string is moved into its step and the scripts are then moved into the server; a braced
    // list would copy the scripts, because the elements of an initializer list are const.
    dataScripts[0].push_back(Send(std::move(listing)));
    ScriptedServer data(std::move(dataScripts), std::chrono::minutes(2));
    const std::vector<Exchange> exchanges = Join({
        LoginExchanges(),
        ProbeExchanges(),
        {{"CWD pub", "250 Directory changed\r\n"},
         {"PASV", PassiveReply(data.port())},
         {"LIST -la", "150 Listing\r\n226 Done\r\n"}},
    });
    ScriptedServer control({ControlScriptThenListen(exchanges)});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(control.port()) + "/pub");
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status);
    EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    std::vector<std::string> names;
    for (const auto& entry : bench.handler.FolderList()) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
    // A cut listing still counts as a success and is handed over once; a listing beyond the size
    // bound is not handed over at all, not even its first entries.
    EXPECT_EQ(bench.handler.FolderListCount(), c.status == STATUS_DONE ? 1 : 0);
    std::vector<std::string> listingLog;
    for (const LogLine& line : bench.handler.Log()) {
      if (line.text.starts_with("Listing")) listingLog.push_back(line.text);
      // Checked on every line of the log, so a raw listing line logged under any other wording is
      // noticed too.
      EXPECT_EQ(line.text.find("Jan 12"), std::string::npos) << line.text;
    }
    EXPECT_EQ(listingLog, c.log);
  }
}

// Each value is checked when its command is due, so the commands before it still go out: a bad
// path stops the worker after login and probe, a bad password after USER, and a bad user name
// before anything is sent. The second command hidden in the value must not reach the server.
TEST(FtpParentWorker, LineBreaksInCommandArgumentsAreNeverSent) {
  struct Case {
    const char* name;
    std::function<void(DownloadEntity&)> edit;
    std::vector<Exchange> exchanges;
    int32_t status;  // names the value
  };
  const Case cases[] = {
      {"path", [](DownloadEntity& p) { p.object = "a.bin\r\nDELE b.bin"; }, Join({LoginExchanges(), ProbeExchanges()}),
       STATUS_LINE_BREAK_IN_ADDRESS},
      {"password",
       [](DownloadEntity& p) { p.password = "pw\nDELE b.bin"; },
       {{"USER kavo", "331 Password required\r\n"}},
       STATUS_LINE_BREAK_IN_PASSWORD},
      {"user", [](DownloadEntity& p) { p.user = std::string("kavo\0DELE", 9); }, {}, STATUS_LINE_BREAK_IN_USER_NAME},
  };
  TestSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({ControlScriptThenListen(c.exchanges)});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin", c.edit);
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status);
    // The refusal is the worker's own, so there is no reply code or system error to go with the
    // status.
    EXPECT_EQ(bench.job->LastErrorCode(), 0);
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, Commands(c.exchanges));
  }
}

// A job of 100,000 bytes whose file holds "x" everywhere and whose stored map says what is still to come:
// [40000, 100000) unless told otherwise.
class StoredJob {
 public:
  static constexpr int64_t kSize = 100000;
  static constexpr int64_t kFrom = 40000;

  // Each node is a start and a length, so the default is {40000, 60000}. The map is captured by
  // reference, which relies on the bench running the edit within its own constructor.
  explicit StoredJob(uint16_t port, std::vector<DownloadNode> map = {{kFrom, kSize - kFrom}})
      : bench("ftp://127.0.0.1:" + std::to_string(port) + "/a.bin", [&map](DownloadEntity& p) {
          p.fileSize = kSize;
          p.downloadMap = map;
        }) {
    // Comes after the bench, which decides the target path. Filling the whole file with "x" makes
    // any byte that a worker writes outside its range show up in the comparison.
    WriteFile(bench.target, std::string(kSize, 'x'));
  }

  FtpBench bench;
};

// A resumed worker first checks the server's file against the stored job, then restarts at the
// stored position. If REST is refused it must not send RETR, since the server would send from byte
// 0 and the data would land at 40000.
TEST(FtpResumedWorker, ContinuesTheStoredSegmentOnlyWhereTheServerRestarts) {
  struct Case {
    const char* name;
    std::string listReply;
    std::string sizeReply;  // empty: no SIZE
    std::string restReply;
    int32_t status;
    int32_t errorCode;
    bool retr;       // the worker sends RETR
    bool resumable;  // the job afterwards; a job that is not starts again from 0 on its next run
  };
  const std::string listed = "150 Listing\r\n226 Done\r\n";
  const Case cases[] = {
      {"continues at its position", listed, SizeReply(StoredJob::kSize), "350 Restarting\r\n", STATUS_DONE, 0, true,
       true},
      {"REST refused", listed, SizeReply(StoredJob::kSize), "554 Invalid REST parameter\r\n", STATUS_DOWNLOADUP_NO, 554,
       false, false},
      {"the file changed", listed, SizeReply(99999), "", STATUS_RESUMING_FILES_MISMATCH, 0, false, true},
      // Without a listing the file cannot be checked against the stored one.
      {"LIST refused", "450 No listing\r\n", "", "350 Restarting\r\n", STATUS_DONE, 0, true, false},
  };
  TestSettings settings;
  const std::string content = RandomBytes(StoredJob::kSize, 14);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second connection sends only the bytes from 40000 on, as a server does after an accepted
    // REST.
    ScriptedServer data({{Send(UnixLine("a.bin", StoredJob::kSize)), Close()},
                         {Send(content.substr(StoredJob::kFrom)), Close()}});
    std::vector<Exchange> exchanges = Join({LoginExchanges(),
                                            ProbeExchanges(),
                                            {{"CWD a.bin", "550 Not a directory\r\n"},
                                             {"PASV", PassiveReply(data.port())},
                                             {"LIST -la a.bin", c.listReply}}});
    // The exchanges are added in the order the worker sends its commands; an empty reply in the
    // table means that the command is not expected. The final comparison with the received text
    // therefore also fails on an extra command.
    if (!c.sizeReply.empty()) exchanges.push_back({"SIZE a.bin", c.sizeReply});
    if (!c.restReply.empty()) {
      exchanges.push_back({"PASV", PassiveReply(data.port())});
      exchanges.push_back({"REST " + std::to_string(StoredJob::kFrom), c.restReply});
    }
    if (c.retr) exchanges.push_back({"RETR a.bin", "150 Sending\r\n"});
    ScriptedServer control({ControlScriptThenListen(exchanges)});
    StoredJob stored(control.port());
    EXPECT_EQ(stored.bench.RunWorker<FtpResumedThread>(), c.status);
    EXPECT_EQ(stored.bench.job->LastErrorCode(), c.errorCode);
    EXPECT_EQ(stored.bench.job->Resumable(), c.resumable);
    ASSERT_TRUE(control.waitForFinished(1));
    EXPECT_EQ(control.connection(0).received, Commands(exchanges));
    // A successful run keeps the first 40000 "x" bytes and fills in the rest, while any other
    // outcome must leave the file exactly as it was.
    const std::string expected = c.status == STATUS_DONE
                                     ? std::string(StoredJob::kFrom, 'x') + content.substr(StoredJob::kFrom)
                                     : std::string(StoredJob::kSize, 'x');
    EXPECT_EQ(Sha256Hex(stored.bench.FileBytes()), Sha256Hex(expected));
  }
}

// The child takes the first free range, [40000, 50000); the server sends all from 40000 to the end.
TEST(FtpChildWorker, FetchesOnlyItsSegmentAndNeverRetrievesWhereRestWasRefused) {
  struct Case {
    const char* name;
    std::string restReply;
    int32_t status;
    int32_t errorCode;
    bool retr;       // the worker sends RETR
    bool resumable;  // the job afterwards
  };
  const Case cases[] = {
      {"REST accepted", "350 Restarting\r\n", STATUS_DONE, 0, true, true},
      {"REST refused", "500 REST not understood\r\n", STATUS_DOWNLOADUP_NO, 500, false, false},
  };
  TestSettings settings;
  const std::string content = RandomBytes(StoredJob::kSize, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer data({{Send(content.substr(StoredJob::kFrom)), Close()}});
    std::vector<Exchange> exchanges =
        Join({LoginExchanges(), {{"PASV", PassiveReply(data.port())}, {"REST 40000", c.restReply}}});
    if (c.retr) exchanges.push_back({"RETR a.bin", "150 Sending\r\n"});
    ScriptedServer control({ControlScriptThenListen(exchanges)});
    // The second range, {70000, 30000}, lies within what the server sends, so a child that read on
    // too far would show up in both the file and the map.
    StoredJob stored(control.port(), {{40000, 10000}, {70000, 30000}});
    EXPECT_EQ(stored.bench.RunWorker<FtpChildThread>(), c.status);
    EXPECT_EQ(stored.bench.job->LastErrorCode(), c.errorCode);
    EXPECT_EQ(stored.bench.job->Resumable(), c.resumable);
    ASSERT_TRUE(control.waitForFinished(1));
    EXPECT_EQ(control.connection(0).received, Commands(exchanges));
    // Only the segment's own bytes are written; a refused segment stays free for a later run.
    const std::string segment = c.retr ? content.substr(40000, 10000) : std::string(10000, 'x');
    // The parts add up to the whole file: 40000 + 10000 + 50000 = 100000.
    EXPECT_EQ(Sha256Hex(stored.bench.FileBytes()),
              Sha256Hex(std::string(40000, 'x') + segment + std::string(50000, 'x')));
    // A finished segment leaves the map, while a refused one is put back unchanged next to the
    // other.
    const Ranges left = c.retr ? Ranges{{70000, 30000}} : Ranges{{40000, 10000}, {70000, 30000}};
    EXPECT_EQ(stored.bench.Map(), left);
  }
}

// A login refused for good fails the run it opens: retrying would only ask again with the same login. A passing
// refusal (4xx), and a further connection's refusal after the first one logged in (a limit on connections), are
// retried.
TEST(FtpWorkerLogin, ALoginRefusedForGoodEndsTheRunItOpensAndOnlyThat) {
  // Chooses the worker type below: the parent and the resumed worker open a run, the child only
  // adds a connection to it.
  enum class Worker { first, resumed, further };
  struct Case {
    const char* name;
    Worker worker;
    std::string refusal;
    int32_t status;
    // What the status means for the retry logic. The same 530 is Critical for a connection that
    // opens the run and Resumable for a further one, so the two get different statuses.
    Threads::ResultClass result;
  };
  const Case cases[] = {
      {"first connection, 530", Worker::first, "530 Login incorrect\r\n", STATUS_FTP_LOGIN_REFUSED,
       Threads::ResultClass::Critical},
      {"resumed run, 530", Worker::resumed, "530 Login incorrect\r\n", STATUS_FTP_LOGIN_REFUSED,
       Threads::ResultClass::Critical},
      {"first connection, 421", Worker::first, "421 Too many users\r\n", STATUS_FTP_LOGIN_DENIDED,
       Threads::ResultClass::Resumable},
      {"further connection, 530", Worker::further, "530 Too many connections\r\n", STATUS_FTP_LOGIN_DENIDED,
       Threads::ResultClass::Resumable},
  };
  TestSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(
        {{Send("220 ready\r\n"), ReadLine(), Send("331 Password\r\n"), ReadLine(), Send(c.refusal), ReadLine()}});
    // One stored range serves all three workers: the resumed worker and the child need something
    // left to fetch.
    StoredJob stored(server.port(), {{40000, 10000}});
    const int32_t status = c.worker == Worker::first     ? stored.bench.RunWorker<FtpParentThread>()
                           : c.worker == Worker::resumed ? stored.bench.RunWorker<FtpResumedThread>()
                                                         : stored.bench.RunWorker<FtpChildThread>();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Threads::ClassifyResult(status), c.result);
    // std::stoi stops at the first character that is not a digit, so "530 Login incorrect" gives
    // 530.
    EXPECT_EQ(stored.bench.job->LastErrorCode(), std::stoi(c.refusal));
    ASSERT_TRUE(server.waitForFinished(1));
    // Every case gets as far as the password, and nothing may follow the refusal on the same
    // connection; a retry is left to whoever reads the result class.
    EXPECT_EQ(server.connection(0).received, "USER kavo\r\nPASS secret\r\n");
  }
}

}  // namespace
