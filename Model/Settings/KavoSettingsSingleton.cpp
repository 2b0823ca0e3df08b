/*
 * Keeps one settings dictionary in memory, loaded from user defaults on first use and written back
 * whole by save. Loading either brings stored settings up to date or starts from the factory set,
 * which is stored under a key of its own. Each save first takes proxy passwords out of the
 * dictionary and puts them in the keyring, else enciphered in user defaults, else in memory for
 * this run; proxyPassword searches those places. All functions share the stores and the loaded
 * dictionary through stores(), so setStores has to come before the first access to replace the
 * standard ones from the start.
 */
#include "Model/Settings/KavoSettingsSingleton.h"

#include "Model/ModelLog.h"
#include "Model/Records/RecordCipher.h"
#include "Platform/LibsecretStore.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QDebug>

#include <chrono>
#include <map>
#include <optional>

namespace {

// The settings in use, as save writes them; kUserDefaultsSettings holds the factory set that a
// first start and a reset copy from.
constexpr std::string_view kGeneralUserSettings = "GeneralUserSettings";
constexpr std::string_view kUserDefaultsSettings = "UserDefaultsSettings";
constexpr std::string_view kDontShowAgain = "DontShowAgain";
// A key of user defaults itself, not of the settings dictionary.
constexpr std::string_view kSpeedLimitType = "SpeedLimitType";
constexpr std::string_view kPassword = "password";
// Proxy passwords no keyring took, enciphered as task passwords are, by proxy block; apart from the settings, whose
// blocks the Proxy pane writes whole.
constexpr std::string_view kEncipheredProxyPasswords = "EncipheredProxyPasswords";

// Proxy passwords are keyring items of this server, one account per proxy block; kept apart from
// the site logins, whose servers are real hosts.
constexpr const char* kProxyKeyringServer = "com.tarvex.Kavo3.proxy";
constexpr const char* kProxyKeyringProtocol = "proxy";
// Each name serves as settings key, keyring account and key of the enciphered copy, so a renamed
// block would no longer find its stored password.
constexpr std::string_view kProxyBlocks[] = {"FTPProxy", "HTTPProxy", "HTTPSProxy", "SOCKSProxy"};

struct ConnectionType {
    const char* name;
    int bytesPerSecond;
    int minSizeForThread;
};

// The names become the keys of both connection tables, and the factory ConnectionTypeKey is one of
// them, so a name has to change in both places. Speeds are bits divided by eight: 256k gives
// 256000 / 8 = 32000.
constexpr ConnectionType kConnectionTypes[] = {
    {"256k Cable/DSL", 32000, 50},
    {"512k Cable/DSL", 64000, 50},
    {"1024k Cable/DSL", 128000, 100},
    {"2048k Cable/DSL", 256000, 200},
    {"10 Mb Cable/DSL/Other", 1250000, 500},
    {"100 Mb Cable/DSL/Other", 12500000, 500},
    {"Other", 100000000, 500},
};

struct UserAgent {
    const char* name;
    const char* text;
};

// The factory settings store names and texts as two arrays that belong together by position, so
// inserting or reordering entries shifts what a stored position means.
constexpr UserAgent kUserAgents[] = {
    {"Kavo",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_11_3) AppleWebKit/601.4.4 (KHTML, like Gecko) Kavo/5.0"},
    {"Firefox Mac OS X", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.11; rv:45.0) Gecko/20100101 Firefox/45.0"},
    {"Firefox Windows", "Mozilla/5.0 (Windows NT 6.2; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0"},
    {"Google Chrome",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_11_3) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/50.0.2638.0 Safari/537.36"},
    {"Internet Explorer", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Win64; x64; Trident/6.0)"},
    {"Opera Mac OS X", "Opera/9.80 (Macintosh; Intel Mac OS X 10.11.3) Presto/2.12.388 Version/12.16"},
    {"Opera Windows", "Opera/9.80 (Windows NT 6.1; U; en) Presto/2.10.229 Version/11.62"},
    {"Safari Mac OS X",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/603.2.4 (KHTML, like Gecko) "
     "Version/10.1.1 Safari/603.2.4"},
    {"Safari Windows",
     "Mozilla/5.0 (Windows; Windows NT 6.1) AppleWebKit/601.4.4 (KHTML, like Gecko) Version/9.0.3 "
     "Safari/601.4.4"},
};

constexpr int kDefaultUserAgent = 7;

struct MessageAction {
    int code;
    const char* key;
};

// The codes have gaps, so entries are found by code and not by position. The keys are stored in
// user defaults; renaming one forgets the user's choice.
constexpr MessageAction kMessageActions[] = {
    {0, "Quit"},
    {2, "FTPDownloadAll"},
    {5, "SavePassToKeyChains"},
    {6, "DefApp"},
};

// The defaults are only pointed to, not owned, while the keyring is shared with whoever passed it
// in. An empty live means the settings are not loaded yet, which differs from a loaded but empty
// dictionary.
struct Stores {
    Platform::UserDefaults* defaults = nullptr;
    std::shared_ptr<Platform::SecretStore> keyring;
    std::optional<Platform::Dictionary> live;
    // Passwords the keyring refused this run: still used, never written to user defaults.
    std::map<std::string, std::string, std::less<>> unsecuredPasswords;
};

Stores& stores()
{
    // Built on first call, so code that runs during static initialisation can use it too.
    static Stores shared;
    return shared;
}

Platform::UserDefaults& defaults()
{
    Stores& s = stores();
    if (!s.defaults)
        s.defaults = &Platform::UserDefaults::standardUserDefaults();
    return *s.defaults;
}

Platform::SecretStore& keyring()
{
    Stores& s = stores();
    // Created only when a password is first needed; a keyring given to setStores earlier keeps the
    // libsecret one from being made.
    if (!s.keyring)
        s.keyring = std::make_shared<Platform::LibsecretStore>();
    return *s.keyring;
}

// The member pointer picks the column: "256k Cable/DSL" maps to 32000 for bytesPerSecond and to 50
// for minSizeForThread. Both tables get the same keys this way.
Platform::Dictionary connectionTable(int ConnectionType::*field)
{
    Platform::Dictionary table;
    for (const ConnectionType& type : kConnectionTypes)
        table.emplace(type.name, type.*field);
    return table;
}

Platform::Dictionary emptyProxyBlock()
{
    // There is no password field on purpose: a save leaves the stored password alone when the
    // field is absent, but removes it when the field is empty.
    return {{"server", ""}, {"port", int16_t(0)}, {"user", ""}};
}

Platform::Dictionary factorySettings()
{
    // In whole seconds, as the settings file keeps dates: the settings in memory are the ones stored.
    const Platform::Date now(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    const Platform::Value downloads = "~/Downloads";

    Platform::Array userAgentTexts;
    Platform::Array userAgentNames;
    for (const UserAgent& agent : kUserAgents) {
        userAgentTexts.emplace_back(agent.text);
        userAgentNames.emplace_back(agent.name);
    }
    Platform::Dictionary socksProxy = emptyProxyBlock();
    socksProxy.emplace("type", int16_t(1));

    return {
        {"DefaultDownloadDirectory", downloads},
        {"SheduleStartTime", now},
        {"SheduleStopTime", now},
        {std::string(kSchedulerEnabledKey), false},
        {"StopSchedulerEnabled", false},
        {"StartSheduletDaysEnabled", Platform::Array(7, true)},
        {"ConnectionType", 5},
        {"ConnectionTypeSpeedLimit", 160000u},
        {"TaggsFolderDic",
         Platform::Dictionary{{"other", downloads},
                              {"application", downloads},
                              {"movie", downloads},
                              {"music", downloads},
                              {"picture", downloads}}},
        {"AutoDownloadOnRVStartup", true},
        {"ConnectionTypeKey", "10 Mb Cable/DSL/Other"},
        {"ConnectionTypeDic", connectionTable(&ConnectionType::bytesPerSecond)},
        {"ConnectionTypeMinSizeForThreadDic", connectionTable(&ConnectionType::minSizeForThread)},
        {"SoundAfterDownloadedTaskON", true},
        {"SoundAfterDownloadedAllTaskON", true},
        {"SelectedPreferensToolBar", "General"},
        {"UserAgentArray", userAgentTexts},
        {"UserAgentArrayRepresentation", userAgentNames},
        {"UserAgentType", kDefaultUserAgent},
        {"EnabledFTPProxy", false},
        {"EnabledHTTPProxy", false},
        {"EnabledHTTPSProxy", false},
        {"EnabledSOCKSProxy", false},
        {"FTPProxy", emptyProxyBlock()},
        {"HTTPProxy", emptyProxyBlock()},
        {"HTTPSProxy", emptyProxyBlock()},
        {"SOCKSProxy", socksProxy},
        {"TimerUpdateVal", 1},
        {"CheckValidSize", false},
        {"MinBytesPerNewThread", 400},
        {"MaxTaskActive", 5},
        {"MaxTaskUploadsActive", 2},
        {"errorRetryCount", 100},
        {"EnabledSystemProxy", false},
        {"EnabledPlugin", true},
        {"EnabledAgent", true},
        {"OnSchedulerStopEnable", false},
        {"OnSchedulerStopActionType", 0},
        {"AutoStartRVOnStartSheduler", false},
        {"ShowNewTaskWindow", true},
        {"ShowStatusIcon", true},
        {"SwitchToAllTasks", true},
    };
}

// Adds the key when it is missing; true when it was added.
bool addMissing(Platform::Dictionary& dict, std::string_view key, Platform::Value value)
{
    // try_emplace leaves an existing value untouched: a stored errorRetryCount of 100 stays 100,
    // and only a missing one becomes 5.
    return dict.try_emplace(std::string(key), std::move(value)).second;
}

// Asks only whether the field is there. An empty password counts too, since saving it removes the
// stored one.
bool holdsProxyPassword(const Platform::Dictionary& settings)
{
    for (std::string_view block : kProxyBlocks) {
        const Platform::Dictionary* fields = Platform::lookup(settings, block).asDictionary();
        if (fields && fields->contains(kPassword))
            return true;
    }
    return false;
}

// A proxy block of the settings that may be changed in place; null when there is none.
Platform::Dictionary* proxyBlock(Platform::Dictionary& settings, std::string_view block)
{
    auto it = settings.find(block);
    return it == settings.end() ? nullptr : it->second.asDictionary();
}

// Keeps (or, with none, drops) a proxy block's enciphered password; false when it cannot be enciphered.
bool keepEnciphered(const std::string& account, const std::optional<std::string>& secret)
{
    Platform::Dictionary kept = defaults().dictionaryForKey(kEncipheredProxyPasswords);
    std::optional<std::string> enciphered;
    // Enciphering comes before any change, so a failure leaves the copy kept earlier as it was.
    if (secret && !(enciphered = RecordCipher::encipher(*secret)))
        return false;
    if (enciphered)
        kept.insert_or_assign(account, *enciphered);
    else if (!kept.erase(account))
        return true;
    defaults().setObject(kept, kEncipheredProxyPasswords);
    return true;
}

std::optional<std::string> encipheredPassword(const std::string& account)
{
    // The dictionary has to stay in a local variable, because the string pointer below points into
    // it.
    const Platform::Dictionary kept = defaults().dictionaryForKey(kEncipheredProxyPasswords);
    const std::string* enciphered = Platform::lookup(kept, account).asString();
    return enciphered ? RecordCipher::decipher(*enciphered) : std::nullopt;
}

// Moves every proxy block's "password" into the keyring; one the keyring does not take is kept enciphered as task
// passwords are, or, without a cipher, for this session only. Never logs the secret.
void moveProxyPasswordsToKeyring(Platform::Dictionary& settings)
{
    Stores& s = stores();
    for (std::string_view block : kProxyBlocks) {
        Platform::Dictionary* fields = proxyBlock(settings, block);
        // An absent field means "unchanged", an empty one "remove" and any other text "store". A
        // pane that writes a block without the field therefore keeps the password.
        if (!fields || !fields->contains(kPassword))
            continue;
        const std::string secret = Platform::lookup(*fields, kPassword).toString();
        // Taken out before the keyring is tried, so the secret is gone from the settings however
        // the attempt ends and save cannot write it in the clear.
        fields->erase(fields->find(kPassword));
        const std::string account(block);
        // proxyPassword looks here first, so a leftover from an earlier failed attempt would hide
        // the new password.
        s.unsecuredPasswords.erase(account);
        try {
            if (secret.empty())
                keyring().remove(kProxyKeyringServer, account);
            else
                keyring().store(kProxyKeyringServer, account, kProxyKeyringProtocol, secret);
            // Reached only when the keyring call did not throw; the older enciphered copy is then
            // outdated and would otherwise be found again once the keyring has no item.
            keepEnciphered(account, std::nullopt);
        } catch (const Platform::SecretStoreError& e) {
            const std::optional<std::string> kept = secret.empty() ? std::nullopt : std::optional(secret);
            if (keepEnciphered(account, kept)) {
                qCWarning(kavoModel).noquote()
                    << "The keyring did not take the password of" << QString::fromStdString(account) << "(" << e.what()
                    << "); Kavo keeps it enciphered";
            } else {
                // Only a password with text gets here, since dropping the enciphered copy for an
                // empty one does not fail.
                s.unsecuredPasswords.insert_or_assign(account, secret);
                qCWarning(kavoModel).noquote()
                    << "The keyring did not take the password of" << QString::fromStdString(account) << "(" << e.what()
                    << ") and it cannot be enciphered; it is kept for this session only";
            }
        }
    }
}

const char* messageKey(int action)
{
    for (const MessageAction& entry : kMessageActions) {
        if (entry.code == action)
            return entry.key;
    }
    return nullptr;
}

} // namespace

// The defaults object must outlive its use here, as only its address is kept. A null keyring means
// the libsecret one is created on demand.
void KavoSettingsSingleton::setStores(Platform::UserDefaults& defaults, std::shared_ptr<Platform::SecretStore> keyring)
{
    Stores& s = stores();
    s.defaults = &defaults;
    s.keyring = std::move(keyring);
    // What was loaded or remembered belongs to the previous stores; the next access loads from the
    // new ones.
    s.live.reset();
    s.unsecuredPasswords.clear();
}

// The reference leads to the live dictionary: changes through it count at once but reach user
// defaults only with save. setStores and setDefaultSettings discard that dictionary, so references
// into it must not be kept across them.
Platform::Dictionary& KavoSettingsSingleton::sharedSettingsDictionary()
{
    Stores& s = stores();
    if (s.live)
        return *s.live;
    const Platform::Value stored = defaults().objectForKey(kGeneralUserSettings);
    if (stored.isDictionary()) {
        // live has to be set before updater runs, because updater and save both come back here and
        // would otherwise load again without end.
        s.live = stored.toDictionary();
        updater();
    } else {
        CreateUserDefaltsSettings();
        // Set before save for the same reason. From here on the settings are a copy, and changing
        // them leaves the factory set as it is.
        s.live = defaults().dictionaryForKey(kUserDefaultsSettings);
        save();
    }
    return *s.live;
}

void KavoSettingsSingleton::setSettingObject(Platform::Value value, std::string_view key)
{
    // A proxy block may be passed with its password in it; the save that follows moves the
    // password out.
    sharedSettingsDictionary().insert_or_assign(std::string(key), std::move(value));
    save();
}

void KavoSettingsSingleton::save()
{
    Platform::Dictionary& settings = sharedSettingsDictionary();
    // Has to precede setObject, which would otherwise write the passwords into user defaults in
    // the clear.
    moveProxyPasswordsToKeyring(settings);
    defaults().setObject(settings, kGeneralUserSettings);
    defaults().synchronize();
}

void KavoSettingsSingleton::CreateUserDefaltsSettings()
{
    // Replaces the stored factory set only; settings already loaded do not change until
    // setDefaultSettings copies it.
    defaults().setObject(factorySettings(), kUserDefaultsSettings);
    defaults().synchronize();
}

void KavoSettingsSingleton::updater()
{
    if (!stores().live) {
        // Loading stored settings calls updater again with live set, so the work is done there and
        // must not be repeated after the return.
        sharedSettingsDictionary(); // loading migrates
        return;
    }
    Platform::Dictionary& settings = *stores().live;
    bool saveNow = false;
    if (!settings.contains("ConnectionTypeMinSizeForThreadDic")) {
        settings.emplace("ConnectionTypeMinSizeForThreadDic", connectionTable(&ConnectionType::minSizeForThread));
        saveNow = true;
    }
    // Older versions retried less; they keep their smaller count.
    addMissing(settings, "errorRetryCount", 5);
    // Values added this way do not cause a save by themselves. They live in memory until something
    // else saves, and until then every load adds them again.
    addMissing(settings, "EnabledSystemProxy", false);
    addMissing(settings, "EnabledPlugin", true);
    addMissing(settings, "EnabledAgent", true);
    // Stored directly in user defaults, so it needs no save of the settings.
    if (defaults().objectForKey(kSpeedLimitType).isAbsent())
        defaults().setObject(0, kSpeedLimitType);
    // The action is added only along with the switch, and emplace does not overwrite an action
    // that is already there.
    if (addMissing(settings, "OnSchedulerStopEnable", false))
        settings.emplace("OnSchedulerStopActionType", 0);
    addMissing(settings, "AutoStartRVOnStartSheduler", false);
    addMissing(settings, "ShowNewTaskWindow", true);
    addMissing(settings, "ShowStatusIcon", true);
    // Older versions kept proxy passwords in the clear: move them out of user defaults now.
    if (holdsProxyPassword(settings))
        saveNow = true;
    if (saveNow)
        save();
}

void KavoSettingsSingleton::setDefaultSettings()
{
    Stores& s = stores();
    s.live.reset();
    // A factory set that is already stored is reused, so its start and stop times are those of the
    // moment it was created, not of this reset.
    if (!defaults().objectForKey(kUserDefaultsSettings).isDictionary())
        CreateUserDefaltsSettings();
    s.live = defaults().dictionaryForKey(kUserDefaultsSettings);
    // The factory proxy passwords are empty: saving an empty one removes the stored one.
    for (std::string_view block : kProxyBlocks) {
        // The field is added just for the save below, which takes it out again; without it the old
        // password would survive the reset.
        if (Platform::Dictionary* fields = proxyBlock(*s.live, block))
            fields->insert_or_assign(std::string(kPassword), "");
    }
    save();
}

Platform::Array KavoSettingsSingleton::getUserAgents()
{
    // Built from the table in this program, so the result does not depend on the UserAgentArray
    // stored in the settings.
    Platform::Array texts;
    for (const UserAgent& agent : kUserAgents)
        texts.emplace_back(agent.text);
    return texts;
}

bool KavoSettingsSingleton::showsMessageForAction(int action)
{
    const char* key = messageKey(action);
    // An action missing from the table shows no message.
    if (!key)
        return false;
    return !Platform::lookup(defaults().dictionaryForKey(kDontShowAgain), key).toBool();
}

void KavoSettingsSingleton::setShowsMessage(bool flag, int action)
{
    Platform::Dictionary flags = defaults().dictionaryForKey(kDontShowAgain);
    if (const char* key = messageKey(action))
        flags.insert_or_assign(key, flag);
    defaults().setObject(flags, kDontShowAgain);
    defaults().synchronize();
}

std::string KavoSettingsSingleton::proxyPassword(std::string_view proxyKey)
{
    const std::string account(proxyKey);
    Stores& s = stores();
    // Asked first because the keyring refused this password and may still hold an older one for
    // the account.
    if (auto it = s.unsecuredPasswords.find(account); it != s.unsecuredPasswords.end())
        return it->second;
    try {
        if (std::optional<std::string> found = keyring().find(kProxyKeyringServer, account))
            return *found;
    } catch (const Platform::SecretStoreError& e) {
        // A failing keyring is logged but does not end the search, as an enciphered copy may
        // exist.
        qCWarning(kavoModel).noquote() << "The keyring did not answer the password of"
                                       << QString::fromStdString(account) << "(" << e.what() << ")";
    }
    // Reached when the keyring failed or has no such item. The caller gets "" when no password is
    // found, the same as for an empty one.
    return encipheredPassword(account).value_or("");
}

KavoSettingsSingleton::SecretKeeping KavoSettingsSingleton::proxyPasswordKeeping()
{
    try {
        // Only whether the call throws matters: a keyring that answers without having the item
        // works just as well. Nothing is stored to find out.
        keyring().find(kProxyKeyringServer, std::string(kProxyBlocks[0]));
        return SecretKeeping::keyring;
    } catch (const Platform::SecretStoreError&) {
        // The same order of fallbacks as in moveProxyPasswordsToKeyring, so the answer matches
        // where a password saved now would end up.
        return RecordCipher::shared() ? SecretKeeping::enciphered : SecretKeeping::sessionOnly;
    }
}
