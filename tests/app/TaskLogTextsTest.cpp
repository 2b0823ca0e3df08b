// The task log's texts: how an engine message becomes log items, the error texts of failed jobs, that every
// code and status has an English text of its own, and that secrets never reach an item.
#include "App/Log/TaskLogTexts.h"

#include "Platform/LocalizedStrings.h"
#include "RavlinCore/Exceptions.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

struct Expected {
    std::string message;
    int type;
    bool timed;
};

std::vector<Expected> shape(const std::vector<KavoLogItem>& items)
{
    std::vector<Expected> out;
    for (const KavoLogItem& item : items) {
        EXPECT_EQ(item.order(), -1);
        out.push_back({item.message(), item.type(), item.time().has_value()});
    }
    return out;
}

bool operator==(const Expected& a, const Expected& b)
{
    return a.message == b.message && a.type == b.type && a.timed == b.timed;
}

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << "{\"" << e.message << "\", " << e.type << (e.timed ? ", timed}" : ", untimed}");
}

TEST(TaskLogTextsTest, EngineMessagesBecomeItemsLineByLine)
{
    const TaskLogTexts texts;
    struct Case {
        const char* name;
        int type;
        int orderid;
        std::string msg;
        std::vector<Expected> items;
        bool wasEmpty;
    };
    const std::vector<Case> cases = {
        {"lines: blank ones skipped, only the first timed",
         10,
         0,
         "GET /a HTTP/1.1\n\nHost: h",
         {{"GET /a HTTP/1.1", 10, true}, {"Host: h", 10, false}},
         false},
        {"a skipped first line leaves no item timed",
         12,
         0,
         " \nHTTP/1.1 404 Not Found\n\r\n",
         {{"HTTP/1.1 404 Not Found", 12, false}},
         false},
        {"the target path goes into its format",
         6,
         0,
         "/home/u/Downloads/a.bin.kavo/a.bin",
         {{"Opening file /home/u/Downloads/a.bin.kavo/a.bin", 6, true}},
         false},
        {"an empty message takes its code's text", 9, 0, "", {{"Checking the file size", 9, true}}, true},
        {"a connection's start is numbered from 1",
         0,
         2,
         "",
         {{"Connection 3 started", 20, true}, {"Connection started", 0, true}},
         true},
        {"a code without text gives an empty item", 2, 0, "", {{"", 2, true}}, true},
        {"a connection's start with a text of its own",
         0,
         0,
         "127.0.0.1:80",
         {{"Connection 1 started", 20, true}, {"127.0.0.1:80", 0, true}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskLogTexts::ProtocolItems made = texts.protocolItems(c.type, c.orderid, c.msg);
        EXPECT_EQ(shape(made.items), c.items);
        EXPECT_EQ(made.wasEmpty, c.wasEmpty);
    }
}

TEST(TaskLogTextsTest, SecretsNeverReachAnItem)
{
    const TaskLogTexts texts;
    struct Case {
        int type;
        std::string msg;
        std::vector<std::string> kept; // what must still be there
    };
    const std::vector<Case> cases = {
        {10,
         "GET /f HTTP/1.1\r\nAuthorization: Basic c2VjcmV0LXVzZXI6c2VjcmV0\r\ncookie: sid=secret\r\n"
         "Proxy-Authorization: Basic c2VjcmV0\r\nRange: bytes=0-\r\n\r\n",
         {"Authorization: ***", "cookie: ***", "Proxy-Authorization: ***", "Range: bytes=0-"}},
        {11, "HTTP/1.1 200 OK\r\nSet-Cookie: session=secret; Path=/\r\n", {"Set-Cookie: ***"}},
        {13, "https://user:secret@example.com/next?q=1", {"https://user:***@example.com/next?q=1"}},
        {13, "ftp://anonymous:secret%40mail@127.0.0.1/pub/", {"ftp://anonymous:***@127.0.0.1/pub/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        std::string all;
        for (const KavoLogItem& item : texts.protocolItems(c.type, 0, c.msg).items)
            all += item.message() + "\n";
        EXPECT_EQ(all.find("secret"), std::string::npos) << all;
        EXPECT_EQ(all.find("c2VjcmV0"), std::string::npos) << all;
        for (const std::string& kept : c.kept)
            EXPECT_NE(all.find(kept), std::string::npos) << kept << " in " << all;
    }
}

// A server controls the length and the shape of every line it sends: a megabyte of the shapes that make a
// backtracking pattern recurse per character or retry at every position is masked in one pass, and the item
// keeps only the line's start.
TEST(TaskLogTextsTest, HostileLinesAreMaskedAndCutWhateverTheirLength)
{
    const TaskLogTexts texts;
    constexpr size_t size = size_t(1) << 20;
    auto repeated = [](const std::string& piece) {
        std::string text;
        while (text.size() < size)
            text += piece;
        return text;
    };
    struct Case {
        const char* name;
        int type;
        std::string msg;
        std::string start; // what the item begins with
    };
    const std::vector<Case> cases = {
        {"one endless header", 11, "X-Pad: " + repeated("a"), "X-Pad: aaaa"},
        {"a password without its end", 13, "Location: http://u:" + repeated("p"), "Location: http://u:pppp"},
        {"addresses that almost have a user", 13, "Location: " + repeated("a://b:"), "Location: a://b:a://b:"},
        {"an endless scheme", 10, "GET /" + repeated("a1+.-") + " HTTP/1.1", "GET /a1+.-a1+.-"},
        {"a password before an endless path", 13, "Location: http://u:secret@h/" + repeated("x"),
         "Location: http://u:***@h/xxx"},
        {"many passwords", 13, repeated("ftp://u:secret@h "), "ftp://u:***@h ftp://u:***@h "},
        {"an endless FTP greeting", 15, "220-" + repeated("\u00e9"), "220-\u00e9\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<KavoLogItem> items = texts.protocolItems(c.type, 0, c.msg).items;
        ASSERT_EQ(items.size(), 1u);
        const std::string& message = items[0].message();
        EXPECT_TRUE(message.starts_with(c.start)) << message.substr(0, 80);
        EXPECT_TRUE(message.ends_with("\u2026"));
        EXPECT_LE(message.size(), TaskLogTexts::maxLineBytes + std::string("\u2026").size());
        EXPECT_EQ(message.find("secret"), std::string::npos);
        EXPECT_EQ(QString::fromUtf8(message).toUtf8().toStdString(), message) << "cut inside a character";
    }
}

TEST(TaskLogTextsTest, ErrorTextsNameTheStatusAndTheErrorNumber)
{
    const TaskLogTexts texts;
    const std::string unknown = texts.statusText(Exceptions::STATUS_UNKNOWN_ERROR);
    struct Case {
        int status;
        int64_t errcode;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED, "Could not connect to the server: Connection refused"},
        {Exceptions::STATUS_CONNECT_ERROR, 0, "Could not connect to the server"},
        {Exceptions::STATUS_CONNECT_ERROR, -1, "Could not connect to the server"},
        {Exceptions::STATUS_PROTOCOL_ERROR, 404,
         "The server answered with an error: The file was not found on the server (404 Not Found)"},
        // The proxy, not the server, wants the login.
        {Exceptions::STATUS_AUTH_REQUIRED, 407,
         "The proxy asks for a user name and password (407 Proxy Authentication Required)"},
        {250, 0, unknown},
        {Exceptions::STATUS_NOT_ENOUGH_SPACE, ENOSPC,
         Platform::localizedStringForKey("DiskSpaceAlertMessageText") + ": No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(texts.criticalErrorText(c.status, c.errcode), c.text);
    }
    EXPECT_EQ(texts.criticalErrorItem(Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED).message(),
              "Download failed: Could not connect to the server: Connection refused");
    const KavoLogItem item = texts.criticalErrorItem(Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED);
    EXPECT_EQ(item.type(), TaskLogTexts::CriticalError);
    EXPECT_EQ(item.state(), Exceptions::STATUS_CONNECT_ERROR);
    EXPECT_EQ(item.errCode(), ECONNREFUSED);
}

TEST(TaskLogTextsTest, EveryCodeAndEveryEngineStatusHasAnEnglishTextOfItsOwn)
{
    const TaskLogTexts texts;
    for (int code = 0; code <= TaskLogTexts::ResumableError; ++code) {
        SCOPED_TRACE(code);
        if (code == 2 || code == 4) {
            EXPECT_FALSE(texts.logMsgDict().contains(code));
            continue;
        }
        ASSERT_TRUE(texts.logMsgDict().contains(code));
        EXPECT_EQ(texts.message(code).find("logMsg"), std::string::npos) << texts.message(code);
    }
    const std::string unknown = texts.statusText(Exceptions::STATUS_UNKNOWN_ERROR);
    // The statuses jobs end with besides the table's: redirect loops, refused certificates, a full disk and the
    // FTP worker's own ends, and each value a line break was found in.
    for (int status :
         {2, 3, 5, 6, 7, 9, 26, 29, 30, 31, 40, 41, 42, 43, 44, 45, 65, 67, 69, 70, 129, 131, 133, 137, 138, 139}) {
        SCOPED_TRACE(status);
        const std::string text = texts.statusText(status);
        EXPECT_NE(text, unknown);
        EXPECT_EQ(text.find("STATUS_"), std::string::npos) << text;
    }
    for (const auto& [status, text] : texts.logStatusDict()) {
        SCOPED_TRACE(status);
        EXPECT_EQ(text.find("STATUS_"), std::string::npos) << text;
    }
    for (int64_t errcode : {1, EACCES, ENOENT, ETIMEDOUT, ECONNRESET, ECONNREFUSED, EHOSTUNREACH, 403, 530, 550}) {
        SCOPED_TRACE(errcode);
        EXPECT_NE(TaskLogTexts::errorCodeText(errcode), "err" + std::to_string(errcode));
    }
}

} // namespace
