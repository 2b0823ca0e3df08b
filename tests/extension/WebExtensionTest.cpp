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
    const QJsonArray menus = runHarness().value("menus").toArray();
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"id":"downloadWithKavo","title":"Download with Kavo","contexts":["link"]},
        {"id":"downloadSelectedWithKavo","title":"Download selected with Kavo","contexts":["selection"]},
        {"id":"downloadAllWithKavo","title":"Download all with Kavo","contexts":["all"]}])")
                                    .array();
    EXPECT_EQ(menus, expected);
}

// Each command goes with its links' cookies: a list is sent as one command per distinct Cookie header, so no
// link carries another site's cookies.
TEST(WebExtension, SendsEachValueEncodedWholeWithItsLinksCookies)
{
    const QJsonObject result = runHarness();
    EXPECT_EQ(result.value("answeredAnother"), QJsonValue(false));
    const QJsonArray sent = result.value("sent").toArray();

    const QString referrer = "http://127.0.0.1/index.html?x=1";
    const QString own = "http://127.0.0.1/a%20b.bin";
    const QString odd = "https://other.test/p?q=1&r=(2)*'!";
    const QString cookie = "sid=a b;c; p=x=y";
    struct Case {
        const char* command;
        const char* linksKey;
        QString links;
        QString cookie;
        int count; // -1: no count
    };
    // Selected links: http, https and ftp only, each once, in the page's order; an ftp link has no cookie.
    const Case cases[] = {
        {"downloadWithKavo", "clickLink", own, cookie, -1},
        {"downloadWithKavo", "clickLink", odd, "", -1},
        {"downloadSelectedWithKavo", "urls", own, cookie, 1},
        {"downloadSelectedWithKavo", "urls", "ftp://127.0.0.1/f", "", 1},
        {"downloadAllWithKavo", "allUrls", own, cookie, 1},
        {"downloadAllWithKavo", "allUrls", "ftp://127.0.0.1/f||" + odd, "", 2},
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
