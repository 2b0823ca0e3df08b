// The browsers' manifests for the extension's host: their exact text, written only when it changed, never
// through a link, and at launch unless the plug-in is switched off.
#include "AppFixture.h"

#include "App/Desktop/NativeHostManifests.h"
#include "support/TestData.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <sys/stat.h>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFileBytes;

// Uses lstat, so a link gives its own inode and not its target's; 0 means that nothing is there.
ino_t inodeOf(const fs::path& file)
{
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Compared byte for byte, so the order of the keys, the indent of four spaces and the line break
// at the end all count.
const char* const firefoxText = R"({
    "allowed_extensions": [
        "kavo@example.test"
    ],
    "description": "Hands links from the Kavo browser extension to Kavo",
    "name": "com.tarvex.kavo3",
    "path": "/opt/kavo/KavoSafariExtension",
    "type": "stdio"
}
)";
const char* const chromiumText = R"({
    "allowed_origins": [
        "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"
    ],
    "description": "Hands links from the Kavo browser extension to Kavo",
    "name": "com.tarvex.kavo3",
    "path": "/opt/kavo/KavoSafariExtension",
    "type": "stdio"
}
)";

// Calls the installer directly, without launching the program. Home and config are separate
// folders in the scratch folder, because Firefox's manifest goes below the first and those of the
// Chromium family below the second.
class NativeHostManifestsTest : public ::testing::Test {
protected:
    std::vector<NativeHostManifests::Manifest> manifests(const std::string& host = "/opt/kavo/KavoSafariExtension")
    {
        // Only the host's path varies between tests; the two ids are fixed and reappear in the
        // expected texts above.
        return NativeHostManifests::manifests(dir.pathOf("home"), dir.pathOf("config"), host, "kavo@example.test",
                                              "abcdefghijklmnopabcdefghijklmnop");
    }
    fs::path firefox() const { return dir.pathOf("home/.mozilla/native-messaging-hosts/com.tarvex.kavo3.json"); }
    fs::path chromium() const { return dir.pathOf("config/chromium/NativeMessagingHosts/com.tarvex.kavo3.json"); }

    TestSupport::TempDir dir{"manifests"};
};

TEST_F(NativeHostManifestsTest, WritesEachBrowsersManifestOnceAndRewritesAStaleOne)
{
    std::string error;
    ASSERT_TRUE(NativeHostManifests::install(manifests(), &error)) << error;
    EXPECT_EQ(ReadFileBytes(firefox()), firefoxText);
    EXPECT_EQ(ReadFileBytes(chromium()), chromiumText);

    // A rerun leaves the files as they are: an atomic rewrite would give them new inodes.
    const ino_t firefoxInode = inodeOf(firefox());
    const ino_t chromiumInode = inodeOf(chromium());
    ASSERT_TRUE(NativeHostManifests::install(manifests(), &error)) << error;
    EXPECT_EQ(inodeOf(firefox()), firefoxInode);
    EXPECT_EQ(inodeOf(chromium()), chromiumInode);

    // Kavo moved: the manifests follow it.
    ASSERT_TRUE(NativeHostManifests::install(manifests("/usr/bin/KavoSafariExtension"), &error)) << error;
    // Looks for the path entry alone, as the rest of the text was compared in full above.
    EXPECT_NE(ReadFileBytes(firefox()).find(R"("path": "/usr/bin/KavoSafariExtension")"), std::string::npos);
    EXPECT_NE(ReadFileBytes(chromium()).find(R"("path": "/usr/bin/KavoSafariExtension")"), std::string::npos);
}

// Each browser reads its own folder; those made from Chromium take Chromium's manifest.
TEST_F(NativeHostManifestsTest, WritesAManifestIntoEveryBrowsersOwnFolder)
{
    const struct {
        const char* browser;
        const char* file;
        const char* text;
    } browsers[] = {
        {"Firefox", "home/.mozilla/native-messaging-hosts/com.tarvex.kavo3.json", firefoxText},
        {"Chromium", "config/chromium/NativeMessagingHosts/com.tarvex.kavo3.json", chromiumText},
        {"Google Chrome", "config/google-chrome/NativeMessagingHosts/com.tarvex.kavo3.json", chromiumText},
        {"Brave", "config/BraveSoftware/Brave-Browser/NativeMessagingHosts/com.tarvex.kavo3.json", chromiumText},
        {"Vivaldi", "config/vivaldi/NativeMessagingHosts/com.tarvex.kavo3.json", chromiumText},
        {"Edge", "config/microsoft-edge/NativeMessagingHosts/com.tarvex.kavo3.json", chromiumText},
    };
    std::string error;
    ASSERT_TRUE(NativeHostManifests::install(manifests(), &error)) << error;
    for (const auto& b : browsers) {
        SCOPED_TRACE(b.browser);
        EXPECT_EQ(ReadFileBytes(dir.pathOf(b.file)), b.text);
    }
    // Fails when the installer gains a browser that has no row in this table, which the loop alone
    // would not notice.
    EXPECT_EQ(manifests().size(), std::size(browsers));
}

TEST_F(NativeHostManifestsTest, ReplacesALinkInsteadOfWritingThroughIt)
{
    // Even a link to a file with the right text goes: the file behind it is someone else's.
    for (const char* behind : {"{}", firefoxText}) {
        SCOPED_TRACE(behind);
        const std::string target = dir.writeFile("elsewhere.json", behind);
        fs::create_directories(firefox().parent_path());
        // In the second round the first round's manifest stands here as a regular file, and
        // create_symlink fails on a path that exists. In the first round there is nothing to
        // remove, which is no error.
        fs::remove(firefox());
        fs::create_symlink(target, firefox());
        std::string error;
        ASSERT_TRUE(NativeHostManifests::install(manifests(), &error)) << error;
        // In the round where the target already holds the right text, reading through the link
        // would give that text as well, so only this check tells a replaced link from one left in
        // place.
        EXPECT_FALSE(fs::is_symlink(firefox()));
        EXPECT_EQ(ReadFileBytes(firefox()), firefoxText);
        EXPECT_EQ(ReadFileBytes(target), behind);
    }
}

TEST_F(NativeHostManifestsTest, ReportsAFolderItCannotMake)
{
    // A regular file at config/chromium keeps the folders below it from being made. The install
    // has to return false and name the path in its error, yet one browser's failure must not cost
    // Firefox its manifest.
    dir.writeFile("config/chromium", "a file where the folder belongs");
    std::string error;
    EXPECT_FALSE(NativeHostManifests::install(manifests(), &error));
    EXPECT_NE(error.find("chromium"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(firefox()), firefoxText) << "the other browser's is still written";
}

// The ids as the browsers derive them from the extension's manifest.
std::pair<std::string, std::string> extensionIds()
{
    const std::string text = ReadFileBytes(KAVO_SOURCE_DIR "/SafariExtension/webextension/manifest.json");
    const QJsonObject manifest = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    const QString gecko =
        manifest.value("browser_specific_settings").toObject().value("gecko").toObject().value("id").toString();
    // The Chromium id comes from the decoded key: the first 32 hex digits of its SHA-256, which is
    // half of the 64.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromBase64(manifest.value("key").toString().toLatin1()),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    std::string chromium;
    // Each hex digit moves to a letter from a to p: '0' becomes 'a', '3' becomes 'd' and 'f'
    // becomes 'p'.
    for (char digit : hash)
        chromium += char('a' + QByteArray(1, digit).toInt(nullptr, 16));
    return {gecko.toStdString(), chromium};
}

using LaunchManifestsTest = AppFixture;

TEST_F(LaunchManifestsTest, LaunchWritesTheManifestsUnlessThePlugInIsOff)
{
    const fs::path firefox = home.pathOf(".mozilla/native-messaging-hosts/com.tarvex.kavo3.json");
    const fs::path chromium = home.pathOf(".config/chromium/NativeMessagingHosts/com.tarvex.kavo3.json");
    struct Case {
        const char* name;
        Platform::Value enabledPlugin;
        bool written;
    };
    // An absent setting counts as on. The order matters: the checks after the loop read the
    // manifests that the last case left on disk, so that case has to be one that writes them.
    const Case cases[] = {{"off", false, false}, {"absent", Platform::Value(), true}, {"on", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by an earlier launch would otherwise pass for ones written by this launch.
        fs::remove(firefox);
        fs::remove(chromium);
        // Clears the value set by the case before, so that "absent" runs with no value and not
        // with the false of "off".
        defaults().removeObjectForKey("EnabledPlugin");
        if (!c.enabledPlugin.isAbsent())
            defaults().setObject(c.enabledPlugin, "EnabledPlugin");
        launch();
        quit();
        EXPECT_EQ(fs::exists(firefox), c.written);
        EXPECT_EQ(fs::exists(chromium), c.written);
    }

    // Ties the launch to the extension's own manifest: the ids the program writes must be those
    // derived from the source tree, or the browsers would refuse the extension access to the host.
    const auto [gecko, chromiumId] = extensionIds();
    ASSERT_EQ(chromiumId.size(), 32u);
    // The host is expected in the same folder as the running executable, which here is the test
    // program.
    const std::string host = QCoreApplication::applicationDirPath().toStdString() + "/KavoSafariExtension";
    const QJsonObject firefoxManifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(firefox))).object();
    const QJsonObject chromiumManifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileBytes(chromium))).object();
    EXPECT_EQ(firefoxManifest.value("path").toString().toStdString(), host);
    EXPECT_EQ(firefoxManifest.value("allowed_extensions"), QJsonArray{QString::fromStdString(gecko)});
    EXPECT_EQ(chromiumManifest.value("allowed_origins"),
              QJsonArray{QString::fromStdString("chrome-extension://" + chromiumId + "/")});
}

// The first start asks its question and waits for the answer: the browsers can start the host meanwhile.
class ManifestWatchingPrompt : public ScriptedPrompt {
public:
    explicit ManifestWatchingPrompt(fs::path manifest) : _manifest(std::move(manifest)) {}
    PromptAnswer ask(const PromptRequest& request) override
    {
        // Notes whether the manifest exists before the scripted answer is given, so the entry
        // shows the state at the moment of asking.
        writtenWhenAsked.push_back(fs::exists(_manifest));
        return ScriptedPrompt::ask(request);
    }
    std::vector<bool> writtenWhenAsked;

private:
    fs::path _manifest;
};

TEST_F(LaunchManifestsTest, LaunchWritesTheManifestsBeforeItAsksAnything)
{
    // The start has to ask at least one question with this setting removed; the check for an empty
    // list below fails if it does not.
    defaults().removeObjectForKey("QuenloTEVUAlert");
    // One Chromium-family manifest stands for the whole set here; its path lies below .config in
    // the fixture's home folder.
    const auto watching = std::make_shared<ManifestWatchingPrompt>(
        home.pathOf(".config/google-chrome/NativeMessagingHosts/com.tarvex.kavo3.json"));
    AppEnvironment world = environment();
    // The prompt has to be in the environment before the delegate is made from it, so that
    // questions during the start reach this object.
    world.prompt = watching;
    makeDelegate(world);
    ASSERT_TRUE(startDelegate());
    quit();
    // Without this check a start that asked nothing would pass, since the comparison below holds
    // for two empty lists.
    ASSERT_FALSE(watching->writtenWhenAsked.empty()) << "the first start asks its question";
    // Compares with a list of the same length holding only true, so the manifest must have been
    // there at every question and not just the first.
    EXPECT_EQ(watching->writtenWhenAsked, std::vector<bool>(watching->writtenWhenAsked.size(), true));
}

} // namespace
} // namespace AppTests
