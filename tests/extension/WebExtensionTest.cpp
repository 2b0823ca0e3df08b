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

TEST(WebExtension, SendsEachValueEncodedWholeWithTheClickedLinksCookies)
{
    const QJsonObject result = runHarness();
    EXPECT_EQ(result.value("answeredAnother"), QJsonValue(false));
    const QJsonArray sent = result.value("sent").toArray();
    ASSERT_EQ(sent.size(), 4);

    const QString referrer = "http://127.0.0.1/index.html?x=1";
    const QString odd = "https://other.test/p?q=1&r=(2)*'!";
    struct Case {
        const char* command;
        std::map<const char*, QString> values;
    };
    const Case cases[] = {
        {"downloadWithKavo",
         {{"clickLink", "http://127.0.0.1/a%20b.bin"}, {"referrer", referrer}, {"cookie", "sid=a b;c; p=x=y"}}},
        // Another host's link gets none of this site's cookies.
        {"downloadWithKavo", {{"clickLink", odd}, {"referrer", referrer}, {"cookie", ""}}},
        // Selected links: http, https and ftp only, each once, in the page's order.
        {"downloadSelectedWithKavo",
         {{"urls", "http://127.0.0.1/a%20b.bin||ftp://127.0.0.1/f"}, {"referrer", referrer}}},
        {"downloadAllWithKavo",
         {{"allUrls", "http://127.0.0.1/a%20b.bin||ftp://127.0.0.1/f||" + odd}, {"referrer", referrer}}},
    };
    for (int i = 0; i < sent.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const QJsonObject message = sent[i].toObject().value("message").toObject();
        EXPECT_EQ(sent[i].toObject().value("host"), "com.tarvex.kavo3");
        EXPECT_EQ(message.value("command"), c.command);
        const QJsonObject userInfo = message.value("userInfo").toObject();
        for (const auto& [key, value] : c.values) {
            SCOPED_TRACE(key);
            EXPECT_EQ(decoded(userInfo.value(key)), value);
        }
        const std::string body = QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
        const auto parsed = HostInput::parse(body);
        EXPECT_TRUE(std::holds_alternative<HostInput::Message>(parsed)) << std::get<std::string>(parsed);
    }
    EXPECT_EQ(sent[2].toObject().value("message").toObject().value("userInfo").toObject().value("urlsCount"), 2);
    EXPECT_EQ(sent[3].toObject().value("message").toObject().value("userInfo").toObject().value("allUrlsCount"), 3);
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
