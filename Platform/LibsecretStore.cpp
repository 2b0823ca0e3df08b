#include "Platform/LibsecretStore.h"

#include "Platform/BurstScope.h"
#include "Platform/SecretServiceReach.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <utility>

namespace Platform {
namespace {

const SecretSchema* internetPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};  // the reserved fields must stay zero
        made.name = "com.tarvex.Kavo3.InternetPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// Attributes for one call. The table borrows the strings, which outlive the call.
class Attributes {
public:
    Attributes() : _table(g_hash_table_new(g_str_hash, g_str_equal)) {}
    ~Attributes() { g_hash_table_unref(_table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    Attributes& add(const char* name, const std::string& value)
    {
        g_hash_table_insert(_table, const_cast<char*>(name), const_cast<char*>(value.c_str()));
        return *this;
    }
    GHashTable* get() const { return _table; }

private:
    GHashTable* _table;
};

struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

// The service itself failed, not the request.
class ServiceGone : public SecretStoreError {
    using SecretStoreError::SecretStoreError;
};

void check(GError* error)
{
    if (!error)
        return;
    const bool gone = secretServiceGone(error);
    const std::string message = std::string("Keyring: ") + error->message;
    const int code = error->code;
    g_error_free(error);
    if (gone)
        throw ServiceGone(code, message);
    throw SecretStoreError(code, message);
}

// libsecret's kept connection, with its session when `flags` asks for one, opened here on the main thread's context
// when there is none: opened inside a call, it would watch the service's name from that call's own loop, which
// nothing runs once the call returned.
ServicePtr keptService(SecretServiceFlags flags)
{
    GError* error = nullptr;
    ServicePtr service(secret_service_get_sync(flags, nullptr, &error));
    check(error);
    return service;
}

// The service's failure in the open burst, kept so that the burst's later calls fail alike without looking again.
struct GoneInBurst {
    std::optional<ServiceGone> failure;
    void clear() { failure.reset(); }
};

BurstKept<GoneInBurst>& goneInBurst()
{
    static BurstKept<GoneInBurst> kept;
    return kept;
}

// A call the service failed is made once more on a new connection, so a keyring started since Kavo started, or
// started again, is found at its next use. A connection whose call found the service gone is dropped at once, so the
// next call is on a new one and is not made twice. In a burst (a slice of adds searching each server's logins) a
// service not found is looked for once: each look is a round trip to the bus that fails, and a service made again.
// The last connection was dropped when its call found the service gone: the next call's is new anyway. (Not at the
// start: the browsers' key reader shares libsecret's connection.)
bool connectionIsNew = false;

template <typename Call> auto lookingAgain(Call call) -> decltype(call())
{
    GoneInBurst* gone = goneInBurst().get();
    if (gone && gone->failure)
        throw *gone->failure;
    if (!std::exchange(connectionIsNew, false)) {
        try {
            return call();
        } catch (const ServiceGone&) {
            forgetSecretService();
        }
    }
    try {
        return call();
    } catch (const ServiceGone& failure) {
        forgetSecretService();
        connectionIsNew = true;
        if (gone)
            gone->failure = failure;
        throw;
    }
}

std::string label(const std::string& server, const std::string& account)
{
    return "Kavo: " + account + "@" + server;
}

std::string attribute(GHashTable* table, const char* name)
{
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
    return value ? value : "";
}

ValuePtr secretValue(const std::string& secret)
{
    return ValuePtr(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
}

constexpr auto searchAll = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);

}  // namespace

void LibsecretStore::store(const std::string& server, const std::string& account, const std::string& protocol,
                           const std::string& secret)
{
    lookingAgain([&] { storeOnce(server, account, protocol, secret); });
}

std::optional<std::string> LibsecretStore::find(const std::string& server, const std::string& account)
{
    return lookingAgain([&] { return findOnce(server, account); });
}

bool LibsecretStore::update(const std::string& server, const std::string& account, const std::string& newServer,
                            const std::string& newAccount, const std::string& newProtocol, const std::string& secret)
{
    return lookingAgain([&] { return updateOnce(server, account, newServer, newAccount, newProtocol, secret); });
}

bool LibsecretStore::remove(const std::string& server, const std::optional<std::string>& account)
{
    return lookingAgain([&] { return removeOnce(server, account); });
}

std::vector<StoredLogin> LibsecretStore::items(const std::optional<std::string>& server)
{
    return lookingAgain([&] { return itemsOnce(server); });
}

void LibsecretStore::storeOnce(const std::string& server, const std::string& account, const std::string& protocol,
                               const std::string& secret)
{
    Attributes attributes;
    attributes.add("server", server).add("account", account).add("protocol", protocol);
    const ServicePtr service = keptService(SECRET_SERVICE_OPEN_SESSION);
    GError* error = nullptr;
    secret_service_store_sync(service.get(), internetPasswordSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                              label(server, account).c_str(), secretValue(secret).get(), nullptr, &error);
    check(error);

    // The service replaces an item only when every attribute matches: drop the pair's items under
    // other protocols after the new one is safely stored.
    for (const StoredLogin& item : itemsOnce(server)) {
        if (item.account != account || item.protocol == protocol)
            continue;
        Attributes stale;
        stale.add("server", server).add("account", account).add("protocol", item.protocol);
        secret_service_clear_sync(service.get(), internetPasswordSchema(), stale.get(), nullptr, &error);
        check(error);
    }
}

std::optional<std::string> LibsecretStore::findOnce(const std::string& server, const std::string& account)
{
    Attributes attributes;
    attributes.add("server", server).add("account", account);
    const ServicePtr service = keptService(SECRET_SERVICE_OPEN_SESSION);
    GError* error = nullptr;
    ValuePtr value(
        secret_service_lookup_sync(service.get(), internetPasswordSchema(), attributes.get(), nullptr, &error));
    check(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return std::string(data, length);
}

bool LibsecretStore::updateOnce(const std::string& server, const std::string& account, const std::string& newServer,
                                const std::string& newAccount, const std::string& newProtocol,
                                const std::string& secret)
{
    const ServicePtr service = keptService(SECRET_SERVICE_OPEN_SESSION);
    GError* error = nullptr;
    Attributes attributes;
    attributes.add("server", server).add("account", account);
    ObjectList found(secret_service_search_sync(service.get(), internetPasswordSchema(), attributes.get(), searchAll,
                                                nullptr, &error));
    check(error);
    if (!found)
        return false;
    if (newServer != server || newAccount != account) {
        for (const StoredLogin& other : itemsOnce(newServer)) {
            if (other.account == newAccount)
                throw SecretStoreError(SECRET_ERROR_ALREADY_EXISTS,
                                       "Keyring: a login for that server and account already exists");
        }
    }

    // Changed in place, so the item keeps its creation date.
    auto* item = static_cast<::SecretItem*>(found.get()->data);
    secret_item_set_secret_sync(item, secretValue(secret).get(), nullptr, &error);
    check(error);
    Attributes moved;
    moved.add("server", newServer).add("account", newAccount).add("protocol", newProtocol);
    secret_item_set_attributes_sync(item, internetPasswordSchema(), moved.get(), nullptr, &error);
    check(error);
    secret_item_set_label_sync(item, label(newServer, newAccount).c_str(), nullptr, &error);
    check(error);
    return true;
}

bool LibsecretStore::removeOnce(const std::string& server, const std::optional<std::string>& account)
{
    Attributes attributes;
    attributes.add("server", server);
    if (account)
        attributes.add("account", *account);
    const ServicePtr service = keptService(SECRET_SERVICE_NONE);
    GError* error = nullptr;
    const gboolean removed =
        secret_service_clear_sync(service.get(), internetPasswordSchema(), attributes.get(), nullptr, &error);
    check(error);
    return removed;
}

std::vector<StoredLogin> LibsecretStore::itemsOnce(const std::optional<std::string>& server)
{
    Attributes attributes;
    if (server)
        attributes.add("server", *server);
    const ServicePtr service = keptService(SECRET_SERVICE_NONE);
    GError* error = nullptr;
    ObjectList found(secret_service_search_sync(service.get(), internetPasswordSchema(), attributes.get(), searchAll,
                                                nullptr, &error));
    check(error);

    std::vector<StoredLogin> result;
    for (GList* node = found.get(); node; node = node->next) {
        auto* item = static_cast<::SecretItem*>(node->data);
        TablePtr table(secret_item_get_attributes(item));
        const auto created = std::chrono::seconds(secret_item_get_created(item));
        result.push_back({attribute(table.get(), "server"), attribute(table.get(), "account"),
                          attribute(table.get(), "protocol"), Date(created)});
    }
    return result;
}

}  // namespace Platform
