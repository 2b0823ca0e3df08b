/*
 * Checks where the cipher's secret lives and when a new one may be made. Cipher::open gets the
 * path of a key file and the user defaults: it uses the key file if there is one, else takes over
 * a secret that older installations kept in the settings, and creates a new key only when no older
 * one could be lost. The tests therefore prepare the key file, the settings file and the damaged
 * copies beside it, call open, and prove which key was used by deciphering a password sealed
 * earlier. Failures must name the file concerned and leave it as it was.
 */
#include "Platform/CipherKey.h"
#include "Platform/Cipher.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"

#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using Platform::Cipher;
using Platform::Data;
using Platform::Dictionary;
using Platform::UserDefaults;
namespace fs = std::filesystem;

namespace {

// 32 bytes, the length a key file must have.
const Data oldSecret(32, 0x5a);

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test gets a fresh folder that holds both the settings and the key file. Damaged settings
// are set aside in that same folder, so copiesAside can find them there.
class CipherKeyTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir{"kavo-cipher-key"};
    fs::path settings() const { return dir.pathOf("com.tarvex.Kavo3.plist"); }
    fs::path keyFile() const { return dir.pathOf("com.tarvex.Kavo3.cipherkey"); }

    // A password enciphered by an installation whose secret is `secret`.
    static std::string sealedUnder(const Data& secret) { return *Cipher::withSecret(secret)->encipher("pw"); }

    // The settings file as older versions wrote it, the secret among other keys.
    static std::string legacySettings()
    {
        // The damage cases cut this text at its tags and count on the secret's entry standing
        // before GeneralUserSettings.
        return *Platform::propertyListXML(Dictionary{
            {"AppleLanguages", Platform::Array{Platform::Value("en")}},
            {std::string(Platform::CipherKey::legacyDefaultsKey), oldSecret},
            {"GeneralUserSettings", Dictionary{{"errorRetryCount", 100}}},
        });
    }

    std::vector<fs::path> copiesAside() const
    {
        // Collected first and returned as a list, so callers can remove or rename the files
        // without disturbing a running directory iteration.
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().find(".corrupt") != std::string::npos)
                copies.push_back(entry.path());
        return copies;
    }
};

TEST_F(CipherKeyTest, TheKeyOutlivesADamagedSettingsFile)
{
    std::string sealed;
    {
        UserDefaults defaults(settings());
        // Neither a key file nor settings exist yet, so this call makes a new key.
        const std::unique_ptr<Cipher> cipher = Cipher::open(keyFile(), defaults);
        ASSERT_TRUE(cipher);
        sealed = *cipher->encipher("pw");
        defaults.setObject(1, "other");
        ASSERT_TRUE(defaults.synchronize());
    }
    struct stat info {};
    ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
    // Only the owner may read the key, and the file holds the bare 32 bytes with nothing around
    // them.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    EXPECT_TRUE(UserDefaults(settings()).objectForKey(Platform::CipherKey::legacyDefaultsKey).isAbsent());

    // A key without a value and with its closing tags missing does not parse, so the defaults set
    // the file aside and corruptCopy names the copy. The key file is intact, so that copy must not
    // stop open from succeeding.
    writeFile(settings(), "<plist><dict><key>other</key>");
    UserDefaults damaged(settings());
    ASSERT_FALSE(damaged.corruptCopy().empty());
    std::string error;
    const std::unique_ptr<Cipher> again = Cipher::open(keyFile(), damaged, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->decipher(sealed), "pw");
}

TEST_F(CipherKeyTest, AKeyFileOthersMayReadIsMadeTheOwnersAlone)
{
    std::string sealed;
    {
        UserDefaults defaults(settings());
        const std::unique_ptr<Cipher> cipher = Cipher::open(keyFile(), defaults);
        ASSERT_TRUE(cipher);
        sealed = *cipher->encipher("pw");
    }
    for (const mode_t mode : {0644, 0640, 0604, 0666, 0700}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(keyFile().c_str(), mode), 0);
        // Opened anew for each mode, as the permissions are corrected during open. The key itself
        // must stay the same, which deciphering the first password shows.
        UserDefaults defaults(settings());
        const std::unique_ptr<Cipher> cipher = Cipher::open(keyFile(), defaults);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->decipher(sealed), "pw");
        struct stat info {};
        ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
        // Only the bits for group and others matter: 0640 & 077 is 040, so the mode becomes 0600,
        // while 0700 & 077 is 0 and the mode stays 0700.
        EXPECT_EQ(info.st_mode & 0777, mode & 077 ? 0600u : mode);
    }
}

TEST_F(CipherKeyTest, AnOlderInstallationsKeyMovesToItsOwnFile)
{
    const std::string sealed = sealedUnder(oldSecret);
    writeFile(settings(), legacySettings());
    {
        UserDefaults defaults(settings());
        const std::unique_ptr<Cipher> cipher = Cipher::open(keyFile(), defaults);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->decipher(sealed), "pw");
        EXPECT_TRUE(defaults.objectForKey(Platform::CipherKey::legacyDefaultsKey).isAbsent());
    }
    // The secret moves as raw bytes, not in the text encoding the settings used.
    EXPECT_EQ(TestSupport::ReadFileBytes(keyFile()), std::string(oldSecret.begin(), oldSecret.end()));
    // Read again from disk: the secret must be gone from the file too, not just from the defaults
    // in memory, and the user's other settings must have survived.
    const UserDefaults reread(settings());
    EXPECT_TRUE(reread.objectForKey(Platform::CipherKey::legacyDefaultsKey).isAbsent());
    EXPECT_EQ(reread.dictionaryForKey("GeneralUserSettings"), (Dictionary{{"errorRetryCount", 100}}));

    // Where the key file cannot be written, the old key is still used, and kept where it is.
    fs::remove(keyFile());
    writeFile(settings(), legacySettings());
    // A plain file where a folder is needed makes creating the key file fail even for root, which
    // a permission change would not.
    dir.writeFile("not-a-folder", "x");
    UserDefaults defaults(settings());
    std::string error;
    const std::unique_ptr<Cipher> cipher = Cipher::open(dir.pathOf("not-a-folder/key"), defaults, &error);
    ASSERT_TRUE(cipher) << error;
    EXPECT_EQ(cipher->decipher(sealed), "pw");
    // Removing the secret before it is stored elsewhere would lose it, so a failed move leaves the
    // settings entry in place.
    EXPECT_EQ(defaults.objectForKey(Platform::CipherKey::legacyDefaultsKey), Platform::Value(oldSecret));
}

// An older installation's settings file is damaged: the defaults move it aside and start empty. The key is
// taken from the copy while its text still holds it; otherwise no key at all, rather than a new one.
TEST_F(CipherKeyTest, AKeyInADamagedSettingsFileIsRecoveredOrReported)
{
    const std::string sealed = sealedUnder(oldSecret);
    const std::string text = legacySettings();
    // "<data>" has 6 characters, so the cut at + 12 leaves at most 6 characters of the encoded
    // secret, while 32 bytes need 44 in base64. Such a remainder must count as no key, not as a
    // short one.
    const struct {
        const char* name;
        std::string damaged;
        bool recovered;
    } cases[] = {
        {"cut off after the key", text.substr(0, text.find("<key>GeneralUserSettings")), true},
        {"garbage before the text", "\x01\x02" + text, true},
        {"cut off inside the key", text.substr(0, text.find("<data>") + 12), false},
        {"cut off before the key", text.substr(0, text.find("<key>CipherKey")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's copy or key file could supply the secret and hide a failed recovery,
        // so both go first.
        for (const fs::path& old : copiesAside())
            fs::remove(old);
        fs::remove(keyFile());
        writeFile(settings(), c.damaged);
        UserDefaults defaults(settings());
        ASSERT_FALSE(defaults.corruptCopy().empty());

        std::string error;
        const std::unique_ptr<Cipher> cipher = Cipher::open(keyFile(), defaults, &error);
        EXPECT_EQ(bool(cipher), c.recovered) << error;
        if (c.recovered) {
            EXPECT_EQ(cipher->decipher(sealed), "pw");
            // A recovered key is also saved, so the next start no longer depends on the damaged
            // copy.
            EXPECT_EQ(TestSupport::ReadFileBytes(keyFile()), std::string(oldSecret.begin(), oldSecret.end()));
        } else {
            // The message has to name the copy, as that is the file the user must deal with. A new
            // key would leave the passwords sealed with the old one unreadable.
            EXPECT_NE(error.find(defaults.corruptCopy().string()), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(keyFile())) << "a new key was made";
        }
    }
}

TEST_F(CipherKeyTest, ANewKeyOnlyOnceNoCopyAsideMayHoldTheOldOne)
{
    const std::string text = legacySettings();
    writeFile(settings(), text.substr(0, text.find("<key>CipherKey")));
    {
        UserDefaults defaults(settings());
        EXPECT_FALSE(Cipher::open(keyFile(), defaults));
        // Writes a sound settings file again. The defaults loaded next find nothing wrong with it,
        // so the refusal below has to come from the old copy still lying in the folder.
        defaults.setObject(1, "written since");
        ASSERT_TRUE(defaults.synchronize());
    }
    // A later start: the settings file is sound again, the damaged copy still lies beside it.
    UserDefaults later(settings());
    EXPECT_FALSE(Cipher::open(keyFile(), later));
    EXPECT_FALSE(fs::exists(keyFile()));

    // The user moves the copy away: now a new key is made.
    for (const fs::path& copy : copiesAside())
        fs::rename(copy, dir.pathOf("elsewhere"));
    // The same defaults object that was refused a moment ago now gets a key, so an earlier refusal
    // must not stick. The renamed copy is still in the folder, but its name no longer marks it as
    // set aside.
    const std::unique_ptr<Cipher> fresh = Cipher::open(keyFile(), later);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fs::exists(keyFile()));
    // A password sealed with another key yields no value instead of wrong text.
    EXPECT_EQ(fresh->decipher(sealedUnder(oldSecret)), std::nullopt);
}

TEST_F(CipherKeyTest, AKeyFileWithoutAKeyIsReportedNeverReplaced)
{
    // Both sides of the required 32 bytes are covered, up to the nearest miss of 33. Such a file
    // may be what is left of a real key, so open must fail and keep its bytes.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"too short", "12345"},
        {"too long", std::string(33, 'k')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(keyFile(), c.bytes);
        UserDefaults defaults(settings());
        std::string error;
        EXPECT_FALSE(Cipher::open(keyFile(), defaults, &error));
        EXPECT_NE(error.find(keyFile().string()), std::string::npos) << error;
        EXPECT_EQ(TestSupport::ReadFileBytes(keyFile()), c.bytes);
    }
    // A folder cannot be read as a key either, and it must not be removed to make room for one.
    fs::remove(keyFile());
    fs::create_directory(keyFile());
    UserDefaults defaults(settings());
    EXPECT_FALSE(Cipher::open(keyFile(), defaults)) << "a folder in its place";
    EXPECT_TRUE(fs::is_directory(keyFile()));
}

// Neither the key's path nor the settings' may hold the launch: a fifo there has no writer, a link to /dev/zero
// has no end.
TEST_F(CipherKeyTest, AFifoOrAnEndlessFileInPlaceOfTheKeyOrTheSettingsIsRefusedAtOnce)
{
    // Opening a fifo for reading normally blocks until a writer comes, so without a guard this
    // call would never return.
    ASSERT_EQ(::mkfifo(keyFile().c_str(), 0600), 0);
    UserDefaults defaults(settings());
    std::string error;
    EXPECT_FALSE(Cipher::open(keyFile(), defaults, &error));
    EXPECT_NE(error.find(keyFile().string()), std::string::npos) << error;
    // Cleared so that the loop below tests the settings alone; the key path must be empty for its
    // last check to mean anything.
    fs::remove(keyFile());

    // The settings are set aside as unreadable, and the copy may hold an older installation's key: no key, and
    // no new one, rather than a wait without end.
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "settings are a fifo" : "settings are /dev/zero");
        for (const fs::path& old : copiesAside())
            fs::remove(old);
        fs::remove(settings());
        if (fifo)
            ASSERT_EQ(::mkfifo(settings().c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", settings());
        std::string why;
        // Runs on another thread so that a blocked read becomes a failure after 20 s instead of a
        // hanging test. The thread writes to why, which is read only after get() has returned.
        std::future<bool> opened = std::async(std::launch::async, [&] {
            UserDefaults odd(settings());
            return bool(Cipher::open(keyFile(), odd, &why));
        });
        // The blocked reader must be released before going on, because get() would otherwise wait
        // for it without end, as would the destructor of a future made by std::async.
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "reading the settings waits for a writer";
            // A writer that comes and goes ends the read.
            for (const fs::path& path : copiesAside())
                ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
            ::close(::open(settings().c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_FALSE(opened.get());
        ASSERT_EQ(copiesAside().size(), 1u);
        EXPECT_NE(why.find(copiesAside().front().string()), std::string::npos) << why;
        // Looks at the entry itself without following links, so even a dangling link at the key's
        // path would count as something created.
        EXPECT_FALSE(fs::exists(fs::symlink_status(keyFile()))) << "a new key was made";
    }
}

TEST_F(CipherKeyTest, NoNewKeyWhereItCannotBeSaved)
{
    dir.writeFile("not-a-folder", "x");
    UserDefaults defaults(settings());
    std::string error;
    // There is no older key to fall back on here. A new one that cannot be stored would be gone at
    // exit, and with it whatever it had sealed, so open must fail.
    EXPECT_FALSE(Cipher::open(dir.pathOf("not-a-folder/key"), defaults, &error));
    EXPECT_NE(error.find("cannot save"), std::string::npos) << error;
}

} // namespace
