/*
 * Exercises the records store when no cipher key can be had. The base fixture first shares a
 * working cipher, under which two tasks are saved; the test then drops that cipher and opens the
 * same store again. By then SetUp has pointed the configuration folder at a plain file, so no
 * standard cipher can replace it. What is read back, and what newer writes refuse, is checked
 * under that condition.
 */
#include "Model/Records/RecordCipher.h"
#include "Model/Records/KavoCookie.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskWrapper.h"
#include "Platform/UserDefaults.h"
#include "RecordsFixture.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Static because a Qt message handler is a plain function pointer: the lambda in SetUp can capture
// nothing. The list outlives a test, so SetUp clears it.
QStringList& modelLog()
{
    static QStringList lines;
    return lines;
}

// The configuration folder cannot be written (here a file stands where it should be), so the standard cipher
// can have no key: the store must still open, and no password may be lost or newly stored in the clear.
class RecordCipherTest : public RecordsTest::RecordsFixture {
protected:
    void SetUp() override
    {
        // An unset variable leaves the optional empty, which lets TearDown unset it again instead
        // of setting it to an empty string.
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            _oldConfig = config;
        _oldDefaults = Platform::UserDefaults::standardUserDefaults().file();
        dir.writeFile("config", "a file where the folder should be");
        setenv("XDG_CONFIG_HOME", dir.pathOf("config").c_str(), 1);
        Platform::UserDefaults::setStandardFile(dir.pathOf("config/com.tarvex.Kavo3.plist"));
        modelLog().clear();
        _oldHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& where, const QString& text) {
            if (QString(where.category) == "kavo.model")
                modelLog() << text;
        });
    }

    void TearDown() override
    {
        qInstallMessageHandler(_oldHandler);
        Platform::UserDefaults::setStandardFile(_oldDefaults);
        if (_oldConfig)
            setenv("XDG_CONFIG_HOME", _oldConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::optional<std::string> _oldConfig;
    fs::path _oldDefaults;
    QtMessageHandler _oldHandler = nullptr;
};

TEST_F(RecordCipherTest, WithoutAKeyTheStoreOpensAndNoPasswordIsLost)
{
    openStore();
    {
        RVUrl::Ptr inAddress = insert<RVUrl>();
        inAddress->setUrl("http://u:pw@h/in-address");
        RVUrl::Ptr legacy = insert<RVUrl>();
        legacy->setUrl("http://h/legacy");
        legacy->setUserPassword("plain");
    }
    std::string error;
    ASSERT_TRUE(context->save(&error)) << error;
    context.reset();

    // Without this the fixture's own cipher would still be shared and the missing key would never
    // be met.
    RecordCipher::setShared(nullptr);
    openStore(); // reading the records back parses each address, which enciphers its password
    EXPECT_EQ(RecordCipher::shared(), nullptr);
    // Opening the store and the call to shared() above both meet the missing cipher, yet one line
    // is logged.
    ASSERT_EQ(modelLog().size(), 1) << "the missing cipher is reported once";
    EXPECT_TRUE(modelLog().front().contains("cipher key")) << modelLog().front().toStdString();

    RVUrl::Ptr inAddress, legacy;
    // Told apart by address, so the order of the fetch does not matter.
    for (const RVUrl::Ptr& task : all<RVUrl>())
        (task->url() == "http://h/legacy" ? legacy : inAddress) = task;
    ASSERT_TRUE(inAddress && legacy);
    EXPECT_EQ(inAddress->url(), "http://u:pw@h/in-address") << "the only copy of the password";
    EXPECT_FALSE(inAddress->encPassword());
    EXPECT_EQ(legacy->getPassword(), "plain");
    EXPECT_EQ(legacy->userPassword(), "plain");

    EXPECT_FALSE(legacy->setPassword("new"));
    EXPECT_FALSE(legacy->encPassword());
    const auto cookie = insert<KavoCookie>();
    cookie->setCookieValue("sid=1");
    EXPECT_FALSE(cookie->cookie()) << "never stored in the clear";
    EXPECT_FALSE(cookie->cookieValue());
    // A package needs no cipher to be created, but writing its cookies fails and leaves no file
    // behind.
    const TaskWrapper package(dir.pathOf("f.kavo"));
    ASSERT_TRUE(package.create());
    EXPECT_FALSE(package.writeCookies("sid=1"));
    EXPECT_FALSE(fs::exists(dir.pathOf("f.kavo/cookies.string")));
}

} // namespace
