/*
 * Holds the credentials the dialog will use, in a dictionary with an account under one key and a
 * cookie under another. The take functions fill it from the credential side, the saved defaults,
 * an existing task or the user's pick; rows() shows it as a table, and the add functions copy it
 * into the parameters of a new download, an edit or the defaults. The dictionary is optional:
 * after drop() there is none, whereas a take that finds nothing leaves an empty one.
 */
#include "UI/Intake/StoredCredentials.h"

#include "App/Intake/IntakeKeys.h"
#include "App/Seams/CredentialSide.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/RecordCipher.h"
#include "Model/Store/KavoCooker.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/KavoKeychain.h"

#include <iterator>

using Platform::Dictionary;

namespace {

constexpr std::string_view passKey = "StoredPassAuth";
constexpr std::string_view cookieKey = "StoredCookieAuth";

// The pointer refers to the string inside the dictionary, so it lasts only as long as that entry
// is there unchanged. Null means no text under the key.
const std::string* text(const Dictionary& entry, std::string_view key)
{
    return Platform::lookup(entry, key).asString();
}

const std::string* nonEmpty(const Dictionary& entry, std::string_view key)
{
    const std::string* value = text(entry, key);
    return value && !value->empty() ? value : nullptr;
}

// The task's password without writing the record: a plain one of an older record, else the enciphered one.
std::optional<std::string> passwordOf(const RVUrl& url)
{
    // A plain password that is set wins even when it is empty; the enciphered one is then not
    // looked at.
    if (std::optional<std::string> plain = url.userPassword())
        return plain;
    if (std::optional<std::string> enciphered = url.encPassword())
        return RecordCipher::decipher(*enciphered);
    return std::nullopt;
}

} // namespace

void StoredCredentials::start()
{
    // Replaces whatever was held with an empty dictionary.
    _entries.emplace();
}

void StoredCredentials::drop()
{
    _entries.reset();
}

const Dictionary& StoredCredentials::entries() const
{
    // Gives callers something to refer to when there is no dictionary, so rows() needs no check of
    // its own.
    static const Dictionary none;
    return _entries ? *_entries : none;
}

const Dictionary* StoredCredentials::entry(std::string_view key) const
{
    return _entries ? Platform::lookup(*_entries, key).asDictionary() : nullptr;
}

bool StoredCredentials::takeAvailableFor(const std::string& url, CredentialSide& credentials)
{
    // Clears the previous address's credentials first, so a failed search does not leave them
    // behind.
    start();
    Dictionary found = credentials.getAvailableAuth(url);
    if (found.empty())
        return false;
    _entries = std::move(found);
    return true;
}

bool StoredCredentials::takeDefaults(const Dictionary& newTaskDefaults, KavoCooker& cooker, KavoKeychain& keychain)
{
    start();
    // The defaults keep only references: a cookie's id and a service name. Each is looked up
    // afresh, and one that no longer resolves adds no entry.
    if (const std::string* uid = text(newTaskDefaults, "cookie"))
        if (std::optional<Dictionary> cookie = cooker.getDCookieByUid(*uid))
            (*_entries)[std::string(cookieKey)] = std::move(*cookie);
    if (const std::string* service = text(newTaskDefaults, "Service"))
        if (std::optional<Dictionary> account = keychain.getAccountForHost(*service))
            (*_entries)[std::string(passKey)] = std::move(*account);
    return !_entries->empty();
}

bool StoredCredentials::takeTask(const RVTask& task, KavoCooker& cooker)
{
    start();
    // Only an RVUrl has these fields; another kind of task leaves the dictionary empty and returns
    // false.
    const auto* url = dynamic_cast<const RVUrl*>(&task);
    if (!url)
        return false;
    const std::string user = url->userName().value_or("");
    const std::string password = passwordOf(*url).value_or("");
    const std::string uid = url->uidCookie().value_or("");
    // An account entry needs a user name; the password is added only when there is one, so that
    // rows() shows no mask for a missing password.
    if (!user.empty()) {
        Dictionary account{{"acct", user}};
        if (!password.empty())
            account["pass"] = password;
        (*_entries)[std::string(passKey)] = std::move(account);
    }
    if (!uid.empty())
        if (std::optional<Dictionary> cookie = cooker.getDCookieByUid(uid))
            (*_entries)[std::string(cookieKey)] = std::move(*cookie);
    // Tells whether the task names any credential, not whether an entry was made: a cookie id that
    // finds no cookie still returns true.
    return !user.empty() || !password.empty() || !uid.empty();
}

void StoredCredentials::takePicked(const std::optional<Dictionary>& picked)
{
    // Unlike the other take functions, a pick joins what is already held.
    if (!_entries)
        start();
    // No pick removes the account and keeps the cookie. A pick with a "cookie" text replaces the
    // cookie entry; anything else replaces the account.
    if (!picked)
        _entries->erase(std::string(passKey));
    else if (text(*picked, "cookie"))
        (*_entries)[std::string(cookieKey)] = *picked;
    else
        (*_entries)[std::string(passKey)] = *picked;
}

void StoredCredentials::removeRow(int row)
{
    if (!_entries || row < 0 || row >= int(_entries->size()))
        return;
    // Row n is the dictionary's nth entry, the same order rows() walks, so the index is valid only
    // while the entries are unchanged since the table was filled.
    _entries->erase(std::next(_entries->begin(), row));
    // Removing the last row leaves no dictionary at all, not an empty one.
    if (_entries->empty())
        drop();
}

std::vector<StoredCredentials::Row> StoredCredentials::rows() const
{
    std::vector<Row> rows;
    for (const auto& [key, value] : entries()) {
        // A local copy that the text pointers below refer into; the row copies the strings before
        // it goes.
        const Dictionary entry = value.toDictionary();
        Row row;
        if (const std::string* account = text(entry, "acct"))
            row.user = *account;
        else if (const std::string* host = text(entry, "host"))
            row.user = *host;
        // The mask has six characters whatever the password's length. It depends on the key being
        // present, not on its value.
        if (!Platform::lookup(entry, "pass").isAbsent())
            row.pass = "******";
        else if (!Platform::lookup(entry, "cookie").isAbsent())
            row.pass = Localized::text("strWebSitePass").toStdString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void StoredCredentials::addToAddParams(Dictionary& params) const
{
    // Set first so that the key is present even when nothing is held; the branches below turn it
    // on.
    params["enableAuth"] = false;
    if (const Dictionary* cookie = entry(cookieKey)) {
        if (const std::string* value = text(*cookie, "cookie")) {
            // A cookie the request brought along is extended, not replaced: "a=1" and "b=2" give
            // "a=1;b=2". An empty one counts as none, which avoids a leading semicolon.
            const std::string* before = nonEmpty(params, "cookie");
            params["cookie"] = before ? *before + ";" + *value : *value;
        }
        if (const Platform::Value& uid = Platform::lookup(*cookie, "uid"); !uid.isAbsent())
            params["uidCookie"] = uid;
        params["enableAuth"] = true;
    }
    if (const Dictionary* account = entry(passKey)) {
        const std::string* user = text(*account, "acct");
        const std::string* password = text(*account, "pass");
        // Name and password go together or not at all. An account with a name alone adds neither,
        // yet still sets enableAuth below.
        if (user && password) {
            params["userName"] = *user;
            params["userPassword"] = *password;
            // The login server and protocol are sent only for an account that names its server.
            if (const std::string* server = text(*account, "srvr")) {
                params[std::string(IntakeKeys::loginServer)] = *server;
                params[std::string(IntakeKeys::loginProtocol)] = Platform::lookup(*account, "ptcl").toString();
            }
        }
        params["enableAuth"] = true;
    }
}

void StoredCredentials::addToEditParams(Dictionary& params) const
{
    params["enableAuth"] = false;
    if (const Dictionary* cookie = entry(cookieKey)) {
        // Replaces any cookie already in the parameters, where addToAddParams would join the two.
        if (const std::string* value = text(*cookie, "cookie"))
            params["cookie"] = *value;
        if (const Platform::Value& uid = Platform::lookup(*cookie, "uid"); !uid.isAbsent())
            params["uidCookie"] = uid;
        params["enableAuth"] = true;
    }
    if (const Dictionary* account = entry(passKey)) {
        const std::string* user = text(*account, "acct");
        const std::string* password = text(*account, "pass");
        // Here an account turns enableAuth on only when it has both name and password; a cookie
        // alone is enough too, but leaves useAuthorization unset.
        if (user && password) {
            params["useAuthorization"] = true;
            params["userName"] = *user;
            params["userPassword"] = *password;
            params["enableAuth"] = true;
        }
    }
}

void StoredCredentials::addToDefaults(Dictionary& defaults) const
{
    // Writes the cookie's id, not its text; takeDefaults reads it back under the same key to find
    // the cookie again.
    if (const Dictionary* cookie = entry(cookieKey))
        if (const Platform::Value& uid = Platform::lookup(*cookie, "uid"); !uid.isAbsent())
            defaults["cookie"] = uid;
    if (const Dictionary* account = entry(passKey)) {
        const std::string* server = text(*account, "srvr");
        const std::string* user = text(*account, "acct");
        // The password is not written. An account made by takeTask has no "srvr" and so adds
        // nothing here. Keys already in the defaults are overwritten but not removed.
        if (server && user) {
            defaults["Service"] = *server;
            defaults["UserName"] = *user;
        }
    }
}
