// The extension's scripts in node against a fake browser (tests/extension/webextension-harness.js): the menus
// they create and the messages they send, which the host must take as they are.
#include "SafariExtension/HostInput.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QJsonObject runHarness()
{
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) {
        ADD_FAILURE() << "node is missing: install the Debian package nodejs";
        return {};
    }
    const QString source = KAVO_SOURCE_DIR;
    QProcess harness;
    harness.start(node, {source + "/tests/extension/webextension-harness.js",
                         source + "/SafariExtension/webextension/background.js",
                         source + "/SafariExtension/webextension/content.js"});
    if (!harness.waitForFinished(120000) || harness.exitCode() != 0) {
        ADD_FAILURE() << harness.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(harness.readAllStandardOutput()).object();
}

QString decoded(const QJsonValue& value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toString().toUtf8()));
}

TEST(WebExtension, MenusShowWhereTheHostTakesTheirCommand)
{
    const QJsonObject result = runHarness();
    QStringList ids;
    for (const QJsonValue& menu : result.value("menus").toArray())
        ids << menu.toObject().value("id").toString();
    EXPECT_EQ(ids, QStringList({"downloadWithKavo", "downloadSelectedWithKavo", "downloadAllWithKavo"}));

    // "Download with Kavo" only on a link Kavo downloads: elsewhere it would do nothing and say nothing.
    const QJsonObject offered = result.value("offered").toObject();
    const struct {
        const char* link;
        bool offered;
    } links[] = {
        {"http://127.0.0.1/a.bin", true},  {"https://127.0.0.1/a.bin", true}, {"ftp://127.0.0.1/a.bin", true},
        {"sftp://127.0.0.1/a.bin", false}, {"mailto:x@example.test", false},  {"javascript:alert(1)", false},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.link);
        const QJsonArray items = offered.value(link.link).toArray();
        EXPECT_EQ(items.contains(QJsonValue("downloadWithKavo")), link.offered);
    }
}

// A list goes as one command, each link with its own cookies (a line each), so no link carries another site's
// cookies and Kavo opens one list for the page.
TEST(WebExtension, SendsEachValueEncodedWholeWithItsLinksCookies)
{
    const QJsonObject result = runHarness();
    EXPECT_EQ(result.value("answeredAnother"), QJsonValue(false));
    const QJsonArray sent = result.value("sent").toArray();

    const QString referrer = "http://127.0.0.1/index.html?x=1";
    const QString own = "http://127.0.0.1/a%20b.bin";
    const QString ftp = "ftp://127.0.0.1/f";
    const QString odd = "https://other.test/p?q=1&r=(2)*'!";
    const QString cookie = "sid=a b;c; p=x=y";
    struct Case {
        const char* command;
        const char* linksKey;
        QString links;
        QString cookie;
        QString linkCookies; // null: none sent
        int count; // -1: no count
    };
    // Selected links: http, https and ftp only, each once, in the page's order; an ftp link has no cookie.
    const Case cases[] = {
        {"downloadWithKavo", "clickLink", own, cookie, {}, -1},
        {"downloadWithKavo", "clickLink", odd, "", {}, -1},
        {"downloadSelectedWithKavo", "urls", own + "||" + ftp, "", cookie + "\n", 2},
        {"downloadAllWithKavo", "allUrls", own + "||" + ftp + "||" + odd, "", cookie + "\n\n", 3},
    };
    EXPECT_EQ(sent.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.links.toStdString());
        const auto found = std::find_if(sent.begin(), sent.end(), [&](const QJsonValue& one) {
            const QJsonObject message = one.toObject().value("message").toObject();
            return message.value("command") == c.command &&
                   decoded(message.value("userInfo").toObject().value(c.linksKey)) == c.links;
        });
        ASSERT_NE(found, sent.end()) << QJsonDocument(sent).toJson().toStdString();
        EXPECT_EQ(found->toObject().value("host"), "com.tarvex.kavo3");
        const QJsonObject message = found->toObject().value("message").toObject();
        const QJsonObject userInfo = message.value("userInfo").toObject();
        EXPECT_EQ(decoded(userInfo.value("referrer")), referrer);
        EXPECT_EQ(decoded(userInfo.value("cookie")), c.cookie);
        if (c.linkCookies.isNull())
            EXPECT_FALSE(userInfo.contains("linkCookies"));
        else
            EXPECT_EQ(decoded(userInfo.value("linkCookies")), c.linkCookies);
        if (c.count >= 0) {
            EXPECT_EQ(userInfo.value(c.command == std::string("downloadAllWithKavo") ? "allUrlsCount" : "urlsCount"),
                      c.count);
        }
        const std::string body = QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
        const auto parsed = HostInput::parse(body);
        EXPECT_TRUE(std::holds_alternative<HostInput::Message>(parsed)) << std::get<std::string>(parsed);
    }
}

// The .xpi Firefox takes from a profile is named by the extension's id and holds its files at the top.
TEST(WebExtension, IsPackedUnderItsGeckoId)
{
    QFile manifestFile(KAVO_SOURCE_DIR "/SafariExtension/webextension/manifest.json");
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    const QString id =
        manifest.value("browser_specific_settings").toObject().value("gecko").toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    QFile xpi(KAVO_BINARY_DIR "/SafariExtension/" + id + ".xpi");
    ASSERT_TRUE(xpi.open(QIODevice::ReadOnly)) << xpi.fileName().toStdString();
    const QByteArray bytes = xpi.readAll();
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    for (const char* name : {"manifest.json", "background.js", "content.js"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(bytes.contains(name));
    }
}

} // namespace
