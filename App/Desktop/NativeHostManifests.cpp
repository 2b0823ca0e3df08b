/*
 * Builds the manifests that let browsers start the extension's host and puts them in place.
 * installAtLaunch reads the setting, finds the host beside the program and passes the list from
 * manifests to install, which writes only what differs. Folders and extension ids reach manifests
 * as arguments, so it touches no file itself.
 */
#include "App/Desktop/NativeHostManifests.h"

#include "App/Log/KavoLogger.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/RegularFile.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <system_error>

namespace NativeHostManifests {

namespace {

namespace fs = std::filesystem;

// The Firefox and Chromium formats differ here only in the key that names the permitted extension
// and in how its id is written; `allowedKey` and `allowed` carry that difference.
std::string manifestText(const fs::path& host, const char* allowedKey, const std::string& allowed)
{
    const QJsonObject manifest{
        {"name", QString::fromUtf8(hostName.data(), qsizetype(hostName.size()))},
        {"description", "Hands links from the Kavo browser extension to Kavo"},
        {"path", QString::fromStdString(host.string())},
        {"type", "stdio"},
        {allowedKey, QJsonArray{QString::fromStdString(allowed)}},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented).toStdString();
}

// Whether `file` is a regular file (not a link) holding exactly `text`.
bool holds(const fs::path& file, const std::string& text)
{
    // symlink_status does not follow links, so a link to a file with the right text still counts
    // as not held and gets replaced. A missing file is not regular either and gives false.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error)))
        return false;
    return Platform::readRegularFile(file, text.size(), nullptr) == text;
}

} // namespace

std::vector<Manifest> manifests(const fs::path& home, const fs::path& configHome, const fs::path& host,
                                std::string_view geckoId, std::string_view chromiumId)
{
    // The folders of the browsers made from Chromium, below the configuration folder.
    static constexpr const char* chromiumFamily[] = {
        "chromium/NativeMessagingHosts",
        "google-chrome/NativeMessagingHosts",
        "BraveSoftware/Brave-Browser/NativeMessagingHosts",
        "vivaldi/NativeMessagingHosts",
        "microsoft-edge/NativeMessagingHosts",
    };
    const std::string name = std::string(hostName) + ".json";
    std::vector<Manifest> list = {
        {home / ".mozilla/native-messaging-hosts" / name,
         manifestText(host, "allowed_extensions", std::string(geckoId))},
    };
    const std::string chromiumText =
        manifestText(host, "allowed_origins", "chrome-extension://" + std::string(chromiumId) + "/");
    // Each folder is listed whether or not its browser is installed; install creates those that
    // are missing.
    for (const char* folder : chromiumFamily)
        list.push_back({configHome / folder / name, chromiumText});
    return list;
}

bool install(const std::vector<Manifest>& manifests, std::string* error)
{
    bool written = true;
    for (const Manifest& manifest : manifests) {
        if (holds(manifest.file, manifest.text))
            continue;
        std::error_code folderError;
        // A folder that already exists is no error. When creation fails, the write is not tried
        // and the reason goes to the common failure path below.
        fs::create_directories(manifest.file.parent_path(), folderError);
        std::string why;
        if (folderError)
            why = "cannot create " + manifest.file.parent_path().string() + ": " + folderError.message();
        else if (Platform::writeFileAtomically(manifest.file, manifest.text, 0644, &why))
            continue;
        // Only the first failure is reported, so `written` must be cleared after this test. If the
        // second and fourth manifests fail, `error` names the second.
        if (written && error)
            *error = why;
        written = false;
    }
    return written;
}

void installAtLaunch(const Platform::UserDefaults& defaults)
{
    const Platform::Value enabled = defaults.objectForKey("EnabledPlugin");
    // The return only skips the writing: manifests from an earlier launch stay where they are.
    if (!enabled.isAbsent() && !enabled.toBool())
        return;
    // applicationDirPath needs the QCoreApplication to exist already. It gives an absolute path,
    // as the manifest requires.
    const fs::path host = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "KavoSafariExtension";
    std::string error;
    if (!install(manifests(Platform::Folders::home(), Platform::Folders::configHome(), host, KAVO_GECKO_ID,
                           KAVO_CHROMIUM_ID),
                 &error))
        KavoLogger::error("cannot install the browser extension's host manifest: %s", error.c_str());
}

} // namespace NativeHostManifests
