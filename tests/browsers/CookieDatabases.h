/*
 * Builds SQLite files that cookie readers can open as if a browser had written them. A test opens
 * a Database on a path, runs a schema through exec, then passes row structs to add; the struct's
 * type picks the table, and both overloads end in one private insert. The expiry helpers count
 * from testNow, which the tests also give the readers as their clock, so whether a row has expired
 * does not depend on the day of the run.
 */
#pragma once
// Browser cookie databases made the way the browsers make them: Firefox's moz_cookies (user_version 17) and
// Chromium's cookies (meta version 24), from their CREATE TABLE text; values enciphered as Chromium does.

#include <openssl/evp.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace BrowserTests {

// The unique constraint includes originAttributes, so one name, host and path can be stored again
// for another container or partition, while an exact repeat fails in insert.
inline constexpr const char* firefoxSchema =
    "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, "
    "value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, "
    "isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, "
    "schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0, updateTime INTEGER, "
    "CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));"
    "PRAGMA user_version = 17;";

// The meta statements must stay before the cookies table: DatabaseCopyTest cuts this string at
// "CREATE TABLE cookies" to get the rest alone.
inline constexpr const char* chromiumSchema =
    "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);"
    "INSERT INTO meta VALUES('mmap_status','-1'), ('version','24'), ('last_compatible_version','24');"
    "CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,top_frame_site_key TEXT NOT NULL,"
    "name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path TEXT NOT NULL,"
    "expires_utc INTEGER NOT NULL,is_secure INTEGER NOT NULL,is_httponly INTEGER NOT NULL,"
    "last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,is_persistent INTEGER NOT NULL,"
    "priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT NULL,"
    "source_port INTEGER NOT NULL,last_update_utc INTEGER NOT NULL,source_type INTEGER NOT NULL,"
    "has_cross_site_ancestor INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, has_cross_site_ancestor, "
    "name, path, source_scheme, source_port);";

// A fixed "now" for the readers' clock, and times around it in each browser's unit.
inline const std::chrono::system_clock::time_point testNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// Milliseconds since 1970: 24h gives 1,800,000,000,000 + 86,400,000 = 1,800,086,400,000. A
// negative span gives a time already past.
inline int64_t firefoxExpiry(std::chrono::milliseconds fromNow)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>((testNow + fromNow).time_since_epoch()).count();
}

// Microseconds since 1601: the Unix milliseconds times 1000, plus the 11,644,473,600 seconds
// between 1601 and 1970. A span of 0 gives 13,444,473,600,000,000.
inline int64_t chromiumExpiry(std::chrono::milliseconds fromNow)
{
    return firefoxExpiry(fromNow) * 1000 + 11644473600LL * 1000000;
}

// Chromium's enciphering: PBKDF2-SHA1 (1 iteration, "saltysalt") key, AES-128-CBC, IV of 16 spaces, the
// prefix in front; version 24 puts SHA-256(host_key) before the value (none when `hashHost` is empty).
inline std::string chromiumCipher(const std::string& prefix, const std::string& password, const std::string& hashHost,
                                  const std::string& value)
{
    unsigned char key[16];
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>("saltysalt"), 9, 1,
                      EVP_sha1(), 16, key);
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(hashHost.data(), hashHost.size(), digest, &length, EVP_sha256(), nullptr);
    const std::string plain =
        (hashHost.empty() ? std::string() : std::string(reinterpret_cast<const char*>(digest), 32)) + value;
    const unsigned char iv[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // CBC padding adds 1 to 16 bytes, so 16 spare bytes are enough. With a host, the value "7"
    // makes 32 + 1 = 33 bytes of plaintext and 48 of ciphertext; a three-letter prefix brings the
    // result to 51.
    std::string out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    // The padded last block goes behind what the update wrote, and the sum of both lengths is the
    // real size.
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(size_t(written + last));
    return prefix + out;
}

// Tests fill this by position, so the order of the members matters; those with defaults may be
// left out.
struct FirefoxRow {
    std::string host, name, value, path;
    int64_t expiry;
    int secure = 0;
    std::string originAttributes = "";
};

// A plain cookie fills value, an enciphered one fills encrypted, and an empty one leaves both
// empty.
struct ChromiumRow {
    std::string host, name, value, encrypted, path;
    int64_t expires;
    int secure = 0;
    std::string topFrameSiteKey = "";
};

// Owns one connection. Copying is deleted because two objects would close the same handle.
class Database {
public:
    explicit Database(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &_db), SQLITE_OK) << path; }
    ~Database() { sqlite3_close(_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }

    void add(const FirefoxRow& row)
    {
        // The numbered parameters give both tables one binding order: 1 to 5 the texts, 6 the
        // expiry, 7 the secure flag. The id is left out, so SQLite numbers the rows in insertion
        // order.
        insert("INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, lastAccessed, "
               "creationTime, isSecure, isHttpOnly, updateTime) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, ?7, 1, 0)",
               {row.originAttributes, row.name, row.value, row.host, row.path}, row.expiry, row.secure, false);
    }

    void add(const ChromiumRow& row)
    {
        // No columns are named, so the 20 values must follow the order of the CREATE TABLE text.
        insert("INSERT INTO cookies VALUES (0, ?4, ?1, ?2, ?3, ?8, ?5, ?6, ?7, 1, 0, 1, 1, 1, 0, 2, 443, 0, 0, 0)",
               {row.topFrameSiteKey, row.name, row.value, row.host, row.path}, row.expires, row.secure, true,
               row.encrypted);
    }

    sqlite3* handle() const { return _db; }

private:
    void insert(const char* sql, const std::vector<std::string>& texts, int64_t time, int secure, bool chromium,
                const std::string& blob = "")
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(_db);
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), texts[i].data(), int(texts[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 6, time);
        sqlite3_bind_int(statement, 7, secure);
        // Only the cookies statement has an eighth parameter. An empty string is bound as a blob
        // of zero bytes, not as NULL, so the NOT NULL column accepts it.
        if (chromium)
            sqlite3_bind_blob(statement, 8, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(_db);
        // Closing the connection fails while a statement is still open on it.
        sqlite3_finalize(statement);
    }

    sqlite3* _db = nullptr;
};

} // namespace BrowserTests
