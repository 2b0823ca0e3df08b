// The Proxy pane over the real controller and engine: what is typed into it carries the next download after the
// window closes. An HTTP proxy with a login (tinyproxy, Basic auth), a SOCKS5 proxy with a login (microsocks) for FTP,
// and a host to reach directly; the passwords live in the keyring (gnome-keyring on a private bus) and nowhere under
// the home. Before Qt: gio names a member "signals".
#include "platform/KeyringSession.h"

#include "MainWindowFixture.h"

#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/LibsecretStore.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/ProxyFieldsView.h"
#include "UI/Preferences/ProxyListModel.h"
#include "UI/Preferences/ProxyPane.h"
#include "support/FtpPeer.h"
#include "support/HttpProxyPeer.h"
#include "support/NginxPeer.h"
#include "support/SocksPeer.h"
#include "support/TestData.h"

#include <QtCore/QByteArray>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QRadioButton>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kProxyServer = "com.tarvex.Kavo3.proxy";

class ProxyPaneEndToEnd : public MainWindowTests::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KeyringSession::shared().running()) << KeyringSession::shared().error();
        // The fixture's home cut the test off every bus; the keyring's own is the session's.
        setenv("DBUS_SESSION_BUS_ADDRESS", KeyringSession::shared().address().c_str(), 1);
        secrets = std::make_shared<Platform::LibsecretStore>();
        secrets->remove(kProxyServer, std::nullopt);

        ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine(secrets));
        // Closing the window reads the retries from the settings: a refused proxy fails at once.
        KavoSettingsSingleton::setSettingObject(0, "errorRetryCount");
    }
    void TearDown() override
    {
        pane.reset();
        quit();
        secrets->remove(kProxyServer, std::nullopt);
    }

    // Opens the pane as the window does, on a copy of the live settings, and shows it.
    ProxyPane& open()
    {
        pane = std::make_unique<ProxyPane>(seams);
        pane->setupSettings(Platform::Dictionary(KavoSettingsSingleton::sharedSettingsDictionary()));
        pane->resize(620, 360);
        EXPECT_TRUE(UiTest::showActive(pane.get()));
        return *pane;
    }
    // Closes it as the window does: stored, saved, and the controller takes it up.
    void close()
    {
        pane->storeSettings(KavoSettingsSingleton::sharedSettingsDictionary());
        KavoSettingsSingleton::save();
        pane.reset();
        preferencesEdited();
    }

    // The row's name clicked, so its page shows.
    void select(int row)
    {
        QListView* list = pane->proxyList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(pane->proxyListModel()->index(row)).topRight() + QPoint(-5, 5));
        ASSERT_EQ(pane->shownFields(), pane->fieldsAt(row));
    }
    static void retype(QLineEdit* field, const std::string& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromStdString(text));
    }
    // Types a proxy's switch, server, port and login into its page.
    void typeProxy(int row, uint16_t port, const std::string& user, const std::string& password)
    {
        ASSERT_NO_FATAL_FAILURE(select(row));
        ProxyFieldsView* fields = pane->fieldsAt(row);
        if (!fields->switchBox()->isChecked())
            QTest::mouseClick(fields->switchBox(), Qt::LeftButton, {}, QPoint(5, fields->switchBox()->height() / 2));
        ASSERT_TRUE(fields->switchBox()->isChecked());
        retype(fields->serverField(), "127.0.0.1");
        retype(fields->portField(), std::to_string(port));
        retype(fields->userField(), user);
        retype(fields->passwordField(), password);
    }

    // Adds the download and waits until it finished or failed.
    RVUrl::Ptr download(const Platform::Dictionary& params)
    {
        const std::optional<uint32_t> uid = addTask(params);
        const RVUrl::Ptr task = uid ? taskWithUid(*uid) : nullptr;
        EXPECT_TRUE(task);
        if (task) {
            EXPECT_TRUE(TestSupport::runLoopUntil(
                [&] { return task->stateValue() == TaskState::finished || TaskState::isFailed(task->stateValue()); },
                30s))
                << allMessages(*task);
        }
        return task;
    }
    // Every file under the home that holds the text.
    std::vector<fs::path> filesHolding(const std::string& text) const
    {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.path())) {
            if (!entry.is_regular_file() || entry.is_symlink())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (bytes.find(text) != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }

    std::shared_ptr<Platform::LibsecretStore> secrets;
    PreferencesSeams seams;
    std::unique_ptr<ProxyPane> pane;
};

TEST_F(ProxyPaneEndToEnd, AnHttpProxyWithALoginCarriesTheNextDownloadAndItsPasswordStaysInTheKeyring)
{
    const std::string password = "pr0xy-Secret";
    TestSupport::HttpProxyPeer tinyproxy({{}, "carol", password});
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("through-proxy.bin", 700'000, 3);

    open();
    ASSERT_NO_FATAL_FAILURE(typeProxy(0, tinyproxy.port(), "carol", password));
    close();

    const RVUrl::Ptr task = download({{"url", nginx.httpUrl("/through-proxy.bin")}});
    ASSERT_TRUE(task);
    ASSERT_EQ(task->stateValue(), TaskState::finished) << allMessages(*task);
    EXPECT_EQ(TestSupport::FileSha256Hex(task->targetFilePath().value_or("")), TestSupport::FileSha256Hex(source));
    EXPECT_NE(tinyproxy.log().find("through-proxy.bin"), std::string::npos) << tinyproxy.log();

    EXPECT_EQ(secrets->find(kProxyServer, "HTTPProxy"), password);
    quit();
    const std::string header = QByteArray::fromStdString("carol:" + password).toBase64().toStdString();
    EXPECT_TRUE(filesHolding(password).empty()) << filesHolding(password).front();
    EXPECT_TRUE(filesHolding(header).empty()) << filesHolding(header).front();
    EXPECT_FALSE(filesHolding("carol").empty()) << "the user is in the settings";
}

TEST_F(ProxyPaneEndToEnd, AProxyAskingForALoginIsNamedInTheFailureNotTheServer)
{
    TestSupport::HttpProxyPeer tinyproxy({{}, "carol", "r1ght-pw"});
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("refused.bin", 10'000, 4);

    // No login typed: the proxy answers 407.
    open();
    ASSERT_NO_FATAL_FAILURE(typeProxy(0, tinyproxy.port(), "", ""));
    close();

    const RVUrl::Ptr task = download({{"url", nginx.httpUrl("/refused.bin")}});
    ASSERT_TRUE(task);
    ASSERT_TRUE(TaskState::isFailed(task->stateValue())) << allMessages(*task);
    const std::string messages = allMessages(*task);
    EXPECT_NE(messages.find("The proxy asks for a user name and password"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("The server asks for a user name and password"), std::string::npos) << messages;
}

// The SOCKS proxy carries FTP (HTTP goes to the HTTP proxies only).
TEST_F(ProxyPaneEndToEnd, ASocks5ProxyTakesTheLoginTypedIntoThePane)
{
    TestSupport::MicrosocksPeer microsocks("dave", "s0cks-Secret");
    TestSupport::FtpPeer ftp;
    ftp.putRandomFile("first.bin", 300'000, 4);
    const std::string second = ftp.putRandomFile("second.bin", 300'000, 5);
    const auto ftpDownload = [&](const char* path) {
        return download({{"url", ftp.url(path)},
                         {"useAuthorization", true},
                         {"userName", ftp.user()},
                         {"userPassword", ftp.password()}});
    };

    // A wrong password: the proxy refuses, and nothing goes around it.
    open();
    ASSERT_NO_FATAL_FAILURE(typeProxy(2, microsocks.port(), "dave", "not-it"));
    QTest::mouseClick(pane->fieldsAt(2)->socks5Button(), Qt::LeftButton);
    close();
    const RVUrl::Ptr refused = ftpDownload("/first.bin");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(TaskState::isFailed(refused->stateValue())) << allMessages(*refused);
    EXPECT_TRUE(ftp.commandLog().empty());

    // The next opening shows the stored one; the right one typed over it carries the download.
    open();
    EXPECT_EQ(pane->fieldsAt(2)->passwordField()->text(), "not-it");
    EXPECT_TRUE(pane->fieldsAt(2)->socks5Button()->isChecked());
    ASSERT_NO_FATAL_FAILURE(select(2));
    retype(pane->fieldsAt(2)->passwordField(), microsocks.password());
    close();
    EXPECT_EQ(secrets->find(kProxyServer, "SOCKSProxy"), microsocks.password());

    const RVUrl::Ptr task = ftpDownload("/second.bin");
    ASSERT_TRUE(task);
    ASSERT_EQ(task->stateValue(), TaskState::finished) << allMessages(*task);
    EXPECT_EQ(TestSupport::FileSha256Hex(task->targetFilePath().value_or("")), TestSupport::FileSha256Hex(second));
}

TEST_F(ProxyPaneEndToEnd, AHostListedToBeReachedDirectlyBypassesTheProxy)
{
    TestSupport::HttpProxyPeer tinyproxy({{}, "carol", "pr0xy-Secret"});
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("direct.bin", 300'000, 6);

    open();
    ASSERT_NO_FATAL_FAILURE(typeProxy(0, tinyproxy.port(), "carol", "pr0xy-Secret"));
    retype(pane->bypassField(), "127.0.0.1");
    close();
    // Gone, so a download that went to it would fail.
    tinyproxy.process().stop();

    const RVUrl::Ptr task = download({{"url", nginx.httpUrl("/direct.bin")}});
    ASSERT_TRUE(task);
    ASSERT_EQ(task->stateValue(), TaskState::finished) << allMessages(*task);
    EXPECT_EQ(TestSupport::FileSha256Hex(task->targetFilePath().value_or("")), TestSupport::FileSha256Hex(source));
    EXPECT_EQ(tinyproxy.log().find("direct.bin"), std::string::npos) << tinyproxy.log();
}

} // namespace
