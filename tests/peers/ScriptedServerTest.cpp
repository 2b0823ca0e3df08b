/*
 * Drives a scripted TCP server through real client sockets and compares what the client reads, and
 * when, with what the server recorded. A server takes either a list of scripts, one per
 * connection, or a handler that returns a script for a request. The client side blocks in its
 * reads, so the server works on threads of its own, and a test calls waitForFinished before it
 * relies on a connection's record. Timing is checked with lower bounds for pauses and a generous
 * upper bound for shutdown.
 */
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

TEST(ScriptedServer, EachConnectionRunsItsOwnScriptAndIsRecorded)
{
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
    ScriptedServer server({
        {ReadUntil("\r\n\r\n"), Send(response)},
        {ReadLine(), SendInPieces("abcdefghij", 4, 100ms), CloseAbruptly()},
    });

    SocketStream first = SocketStream::Connect(server.port());
    first.send("GET / HTTP/1.1\r\n\r\n");
    // The script ends without a Close step, yet this read returns: running out of steps closes the
    // connection.
    EXPECT_EQ(first.readToClose(), response);

    for (const std::string greeting : {"HELLO\r\n", "AGAIN\r\n"}) {  // later connections repeat the last script
        SCOPED_TRACE(greeting);
        SocketStream split = SocketStream::Connect(server.port());
        const auto start = Clock::now();
        split.send(greeting);
        EXPECT_EQ(split.readSome(), "abcd");
        EXPECT_EQ(split.readExactly(6), "efghij");
        // Ten bytes in pieces of 4 go out as "abcd", "efgh" and "ij". That makes two pauses of 100
        // ms, hence at least 200 ms. The clock starts before the greeting is sent, so no pause can
        // begin unmeasured.
        EXPECT_GE(Clock::now() - start, 200ms);
        try {
            split.readToClose();
            ADD_FAILURE() << "closed without a reset";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("reset"), std::string::npos) << error.what();
        }
    }

    ASSERT_TRUE(server.waitForFinished(3));
    EXPECT_EQ(server.connectionCount(), 3u);
    const std::string received[] = {"GET / HTTP/1.1\r\n\r\n", "HELLO\r\n", "AGAIN\r\n"};
    for (std::size_t i = 0; i < 3; ++i) {
        const ConnectionRecord record = server.connection(i);
        EXPECT_EQ(record.received, received[i]);
        EXPECT_EQ(record.error, "");
        EXPECT_TRUE(record.finished);
    }
}

TEST(ScriptedServer, StallsThenClosesCleanlyMidBody)
{
    // The header promises 100 bytes but only the 7 of "partial" follow, so an HTTP client would
    // see a truncated body. The orderly close lets readToClose return normally instead of throwing
    // as it does after a reset.
    ScriptedServer server({{Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"), Stall(200ms), Close()}});
    // Before the connection: the stall begins as soon as the server has accepted it.
    const auto start = Clock::now();
    SocketStream client = SocketStream::Connect(server.port());
    EXPECT_EQ(client.readToClose(), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    EXPECT_GE(Clock::now() - start, 200ms);
}

TEST(ScriptedServer, RequestHandlerAnswersEveryRequestOnAConnection)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    ScriptedServer server([&](const std::string& request, std::size_t connection) -> Script {
        // Skips the 4 characters of "GET " and stops at the next space: in "GET /one HTTP/1.1"
        // that space is at index 8, so 8 - 4 = 4 characters give "/one".
        const std::string target = request.substr(4, request.find(' ', 4) - 4);
        {
            std::lock_guard lock(mutex);
            seen.push_back(target + "@" + std::to_string(connection));
        }
        const std::string body = target + " on " + std::to_string(connection);
        Script reply{Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)};
        if (target == "/last")
            reply.push_back(Close());
        return reply;
    });

    SocketStream keepAlive = SocketStream::Connect(server.port());
    // Both requests travel in one send, so the server must split the input at the blank line and
    // call the handler twice.
    keepAlive.send("GET /one HTTP/1.1\r\n\r\nGET /two HTTP/1.1\r\n\r\n");
    EXPECT_EQ(keepAlive.readUntil("/one on 0"), "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n/one on 0");
    EXPECT_EQ(keepAlive.readUntil("/two on 0"), "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n/two on 0");
    SocketStream second = SocketStream::Connect(server.port());
    second.send("GET /last HTTP/1.1\r\n\r\n");
    EXPECT_EQ(second.readToClose(), "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n/last on 1");

    // Only the /last connection ends, through its Close step; keepAlive is still open, so waiting
    // for more than 1 would time out. The order in seen is fixed because both replies on
    // connection 0 were read before connection 1 was opened.
    ASSERT_TRUE(server.waitForFinished(1));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"/one@0", "/two@0", "/last@1"}));
}

TEST(ScriptedServer, ReadsAreBoundedAndDestructionDoesNotWaitForStalls)
{
    const auto start = Clock::now();
    {
        // The 150 ms limit ends the first script's ReadLine, as its client sends nothing. The
        // second script stalls for 30 s and is still doing so when the scope ends, so the
        // destructor has to interrupt it to meet the 5 s bound below.
        ScriptedServer server({{ReadLine()}, {Stall(30s)}}, 150ms);
        SocketStream silent = SocketStream::Connect(server.port());
        ASSERT_TRUE(server.waitForFinished(1, 2s));
        EXPECT_NE(server.connection(0).error.find("timed out"), std::string::npos) << server.connection(0).error;

        SocketStream stalled = SocketStream::Connect(server.port());
        // Polls for up to 400 x 5 ms = 2 s, since Connect can return before the server has counted
        // the connection.
        for (int i = 0; i < 400 && server.connectionCount() < 2; ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(server.connectionCount(), 2u);
    }
    EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
