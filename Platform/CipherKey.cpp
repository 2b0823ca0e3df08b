#include "Platform/CipherKey.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/PlatformLog.h"
#include "Platform/PropertyList.h"
#include "Platform/RegularFile.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform::CipherKey {

namespace {

namespace fs = std::filesystem;

QString qs(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

std::optional<Data> asSecret(const Value& value)
{
    const Data* data = value.asData();
    if (!data || data->size() != secretSize)
        return std::nullopt;
    return *data;
}

// The secret as written in the text of a settings file that no longer parses as a whole.
std::optional<Data> salvage(std::string_view text)
{
    const std::string key = "<key>" + std::string(legacyDefaultsKey) + "</key>";
    constexpr std::string_view open = "<data>";
    constexpr std::string_view close = "</data>";
    size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    at = text.find_first_not_of(" \t\r\n", at + key.size());
    if (at == std::string_view::npos || text.substr(at, open.size()) != open)
        return std::nullopt;
    at += open.size();
    const size_t end = text.find(close, at);
    if (end == std::string_view::npos)
        return std::nullopt;
    QByteArray compact;
    for (char c : text.substr(at, end - at))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact.append(c);
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != qsizetype(secretSize))
        return std::nullopt;
    return Data(decoded.decoded.begin(), decoded.decoded.end());
}

// What one settings file (or a copy of it) tells about an old secret.
struct Search {
    std::optional<Data> secret;
    // Set when the file may hold a secret that cannot be read out of it.
    std::string doubt;
};

// Far beyond any settings file.
constexpr size_t maxSettingsFileBytes = size_t(1) << 25;

Search searchSettingsFile(const fs::path& file)
{
    std::string why;
    const std::optional<std::string> read = readRegularFile(file, maxSettingsFileBytes, &why);
    if (!read)
        return {std::nullopt, "cannot read " + file.string() + ": " + why};
    const std::string& bytes = *read;
    if (const std::optional<Value> root = parseXMLPropertyList(bytes))
        return {asSecret((*root)[legacyDefaultsKey]), {}};
    if (std::optional<Data> secret = salvage(bytes))
        return {std::move(secret), {}};
    return {std::nullopt, file.string() + " is damaged"};
}

// The settings file, then the copies of it that were moved aside as unreadable, in name order.
std::vector<fs::path> settingsFiles(const fs::path& settings)
{
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(settings, ec)))
        files.push_back(settings);
    const std::string copyPrefix = settings.filename().string() + ".corrupt";
    std::vector<fs::path> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(settings.parent_path(), ec))
        if (entry.path().filename().string().starts_with(copyPrefix))
            copies.push_back(entry.path());
    std::sort(copies.begin(), copies.end());
    files.insert(files.end(), copies.begin(), copies.end());
    return files;
}

// Whoever reads the key reads every stored password: a key file others may read is made the owner's alone.
void keepPrivate(int fd, const fs::path& keyFile)
{
    if (::fchmod(fd, 0600) == 0) {
        qCInfo(kavoPlatform).noquote() << "The cipher key file" << qs(keyFile)
                                       << "was readable by others; made private";
        return;
    }
    qCWarning(kavoPlatform).noquote() << "The cipher key file" << qs(keyFile)
                                      << "is readable by others and cannot be made private:" << std::strerror(errno);
}

// The secret in the key file; none with `missing` set when there is no key file, none with `error` set when
// there is one that holds no secret.
std::optional<Data> readKeyFile(const fs::path& keyFile, bool& missing, std::string* error)
{
    missing = false;
    // Non-blocking: a fifo at the key's path must not hold the launch.
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // ENOTDIR: a file where a folder of the path should be; no key file can be there.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        missing = true;
        return std::nullopt;
    }
    Data secret(secretSize);
    struct stat info {};
    bool read = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == off_t(secretSize) &&
                ::read(fd, secret.data(), secret.size()) == ssize_t(secretSize);
    const int err = errno;
    if (read && (info.st_mode & 077) != 0)
        keepPrivate(fd, keyFile);
    if (fd >= 0)
        ::close(fd);
    if (read)
        return secret;
    if (error)
        *error = "the cipher key file " + keyFile.string() + " is unreadable or damaged (" +
                 (fd < 0 ? std::strerror(err) : "it holds no key") +
                 "); passwords and cookies enciphered under it cannot be read. Put it back, or move it away "
                 "to start with a new key";
    return std::nullopt;
}

bool saveKeyFile(const fs::path& keyFile, const Data& secret, std::string* error)
{
    std::error_code ec;
    fs::create_directories(keyFile.parent_path(), ec);
    return createFileAtomically(keyFile, std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()),
                                0600, error);
}

} // namespace

fs::path standardFile()
{
    return Folders::configHome() / (std::string(Folders::applicationIdentifier) + ".cipherkey");
}

std::optional<Data> load(const fs::path& keyFile, UserDefaults& defaults, std::string* error, bool* madeNew)
{
    if (madeNew)
        *madeNew = false;
    // Twice at most: when another writer makes the key file first, its secret is the one to take.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool missing = false;
        if (std::optional<Data> secret = readKeyFile(keyFile, missing, error))
            return secret;
        if (!missing)
            return std::nullopt;

        std::optional<Data> secret = asSecret(defaults.objectForKey(legacyDefaultsKey));
        const bool inDefaults = secret.has_value();
        fs::path source = defaults.file();
        std::string doubt;
        if (!secret) {
            for (const fs::path& file : settingsFiles(defaults.file())) {
                Search search = searchSettingsFile(file);
                if (search.secret) {
                    secret = std::move(search.secret);
                    source = file;
                    break;
                }
                if (doubt.empty())
                    doubt = std::move(search.doubt);
            }
        }
        const bool isNew = !secret;
        if (isNew) {
            if (!doubt.empty()) {
                if (error)
                    *error = "no cipher key: " + doubt +
                             " and may hold the key older versions kept there. Put a "
                             "readable copy back, or move it away to start with a new key (passwords and cookies "
                             "stored before are then lost)";
                return std::nullopt;
            }
            secret = Data(secretSize);
            if (RAND_bytes(secret->data(), int(secret->size())) != 1) {
                if (error)
                    *error = "no random bytes for a new cipher key";
                return std::nullopt;
            }
        }

        std::string saveError;
        if (saveKeyFile(keyFile, *secret, &saveError)) {
            if (inDefaults) {
                defaults.removeObjectForKey(legacyDefaultsKey);
                defaults.synchronize();
            }
            if (!isNew)
                qCInfo(kavoPlatform).noquote() << "Cipher key moved from" << qs(source) << "to" << qs(keyFile);
            if (madeNew)
                *madeNew = isNew;
            return secret;
        }
        std::error_code ec;
        if (fs::exists(fs::symlink_status(keyFile, ec)))
            continue;
        if (!isNew) {
            // Still the right secret; it moves on a later start.
            qCWarning(kavoPlatform).noquote()
                << "Cipher key left in" << qs(source) << ":" << QString::fromStdString(saveError);
            return secret;
        }
        if (error)
            *error = "cannot save a new cipher key: " + saveError;
        return std::nullopt;
    }
    if (error)
        *error = "the cipher key file " + keyFile.string() + " keeps changing";
    return std::nullopt;
}

} // namespace Platform::CipherKey
