#include "Model/Records/RVUrl.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/SafeFileName.h"
#include "Model/Records/PackageFilesAside.h"
#include "Model/Records/RecordCipher.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Records/UrlParts.h"
#include "Platform/Folders.h"

#include <QtCore/QString>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Whether the task's package folder is there: a missing one holds no map and no description, and one look
// costs far less than the entry's safe join (launch reads both of every task).
bool hasPackage(const std::string& wrapper)
{
    std::error_code ec;
    return !wrapper.empty() && fs::is_directory(wrapper, ec);
}

std::string entryPath(const RVUrl& task, std::string_view name)
{
    const std::optional<fs::path> entry = TaskWrapper(task.wrapperPath()).entry(name);
    return entry ? entry->string() : std::string();
}

} // namespace

void RVUrl::setRedirectFile(std::optional<std::string_view> name)
{
    setText("redirectFile", name ? SafeFileName(*name) : std::nullopt);
}

const std::array<std::string_view, 3>& RVUrl::supportedSchemes()
{
    return UrlParts::supportedSchemes;
}

void RVUrl::parseURL(const QUrl& url)
{
    UrlParts::Parts parts = UrlParts::split(url);
    if (parts.schemeType)
        _schemeType = *parts.schemeType;
    if (parts.port)
        setServerPort(*parts.port);
    if (parts.server)
        _server = std::move(*parts.server);
    if (parts.userName)
        setUserName(*parts.userName);
    if (parts.password) {
        const bool enciphered = setPassword(*parts.password);
        setUseAuthorizationValue(true);
        // Once enciphered, the password must not stay readable in the stored address.
        if (const std::optional<std::string> stored = this->url(); stored && enciphered) {
            const std::string cleaned = UrlParts::withoutPassword(*stored);
            if (cleaned != *stored)
                setUrl(cleaned);
        }
    }
    _object = std::move(parts.object);
    _scheme = std::move(parts.scheme);
}

bool RVUrl::commitAddressCleaning()
{
    if (!_addressCleanedOnFetch)
        return false;
    _addressCleanedOnFetch = false;
    // Set again, each value becomes a change.
    for (std::string_view attribute : {"url", "userName", "encPassword", "useAuthorization"})
        setValue(attribute, value(attribute));
    return true;
}

bool RVUrl::setPassword(std::optional<std::string_view> password)
{
    if (!password || password->empty()) {
        setEncPassword(std::nullopt);
        return true;
    }
    const std::optional<std::string> enciphered = RecordCipher::encipher(*password);
    if (!enciphered)
        return false;
    setEncPassword(*enciphered);
    return true;
}

std::optional<std::string> RVUrl::getPassword()
{
    if (userPassword() && !encPassword())
        encriptPassword();
    // Left plain when it could not be enciphered: it is still the password.
    if (std::optional<std::string> plain = userPassword())
        return plain;
    const std::optional<std::string> enciphered = encPassword();
    if (!enciphered)
        return std::nullopt;
    return RecordCipher::decipher(*enciphered);
}

void RVUrl::encriptPassword()
{
    if (setPassword(userPassword()))
        setUserPassword(std::nullopt);
}

void RVUrl::getDownloadMapValue(std::vector<DownloadNode>& ranges) const
{
    if (_downloadMap)
        ranges.insert(ranges.end(), _downloadMap->begin(), _downloadMap->end());
}

std::string RVUrl::mapPath() const
{
    return entryPath(*this, TaskWrapper::mapFileName);
}

void RVUrl::writeDownloadMap()
{
    if (_downloadMap)
        TaskWrapper(wrapperPath()).writeDownloadMap(*_downloadMap);
    setState(state());
}

void RVUrl::readDownloadMap()
{
    const std::string wrapper = wrapperPath();
    _downloadMap = hasPackage(wrapper) ? TaskWrapper(wrapper).readDownloadMap(fileSizeValue()) : std::nullopt;
}

std::string RVUrl::cookiesPath() const
{
    return entryPath(*this, TaskWrapper::cookiesFileName);
}

void RVUrl::writeCookies() const
{
    if (_cookies)
        TaskWrapper(wrapperPath()).writeCookies(*_cookies);
}

void RVUrl::readCookies()
{
    // As for the segment map, one look at the package decides when there is none.
    const std::string wrapper = wrapperPath();
    _cookies = hasPackage(wrapper) ? TaskWrapper(wrapper).readCookies() : std::nullopt;
}

void RVUrl::saveInfoToFile() const
{
    // Inside a write group (a pass of engine events, a batch of adds) a task described several times on its way
    // is written once, with what it holds at the group's end; a task gone by then needs no description.
    if (StoreWriteGroup::isOpen()) {
        StoreWriteGroup::putOff(this, [task = weak_from_this()] {
            if (const std::shared_ptr<const Platform::ManagedObject> held = task.lock())
                static_cast<const RVUrl&>(*held).writeInfo();
        });
        return;
    }
    writeInfo();
}

void RVUrl::writeInfo() const
{
    // A finishing download's file is whole, and its package goes once the file is in place: nothing there is to be
    // resumed, and a finished one's package is gone.
    if (stateValue() == TaskState::finalization || (stateValue() == TaskState::finished && !hasPackage(wrapperPath())))
        return;
    Platform::Dictionary attributes;
    for (const Platform::AttributeDescription& attribute : entity().attributes()) {
        const Platform::Value& stored = value(attribute.name);
        if (!stored.isAbsent())
            attributes.emplace(attribute.name, stored);
    }
    // Read before the write replaces the file that may hold it.
    if (const std::string known = validator(); !known.empty())
        attributes.emplace(TaskWrapper::validatorKey, known);
    TaskWrapper(wrapperPath()).writeInfo(std::move(attributes));
}

std::string RVUrl::validator() const
{
    if (!_validator.empty())
        return _validator;
    const std::string wrapper = wrapperPath();
    // One look decides when there is no description (a new task's package holds none yet), or none put aside. The
    // one put aside is asked first: a look in a package the engine writes in waits for its folder.
    if (wrapper.empty())
        return {};
    const fs::path infoFile = fs::path(wrapper) / TaskWrapper::infoFileName;
    std::error_code ec;
    if (!PackageFilesAside::waiting(infoFile) && !fs::exists(fs::symlink_status(infoFile, ec)))
        return {};
    const std::optional<Platform::Dictionary> info = TaskWrapper(wrapper).readInfo();
    if (!info)
        return {};
    const auto stored = info->find(TaskWrapper::validatorKey);
    return stored == info->end() ? std::string() : stored->second.toString();
}

std::string RVUrl::targetFileNameRepresentation() const
{
    if (const std::optional<std::string> name = redirectFile())
        return *name;
    return targetFileName();
}

std::string RVUrl::targetFileNameRepresentationLowerCase() const
{
    return QString::fromStdString(targetFileNameRepresentation()).toLower().toStdString();
}

std::string RVUrl::targetFilePathRepresentation() const
{
    const std::optional<std::string> path = targetFilePath();
    if (!path)
        return {};
    return QString::fromStdString(*path)
        .replace(QString::fromStdString(Platform::Folders::home().string()), QString(), Qt::CaseInsensitive)
        .toStdString();
}

std::string RVUrl::retryCountRepresentation() const
{
    return errCount() == 0 ? std::string() : std::to_string(errCount());
}

std::string RVUrl::CountThreadsRepresentation() const
{
    return _currentThreadsCount == 0 ? std::string() : std::to_string(_currentThreadsCount);
}

std::string RVUrl::stateTextValueRepresentation() const
{
    return TaskState::text(stateValue(), isScheduledValue(), isLocationsInvalid() || isInvalid());
}

std::string RVUrl::previewItemURL() const
{
    const std::string target = RecordPaths::expandTilde(targetFilePath().value_or(""));
    std::error_code ec;
    if (!target.empty() && fs::exists(target, ec))
        return target;
    return wrapperPath();
}

void RVUrl::awakeFromFetch()
{
    if (const std::optional<std::string> text = url()) {
        parseURL(UrlParts::URLWithString(*text));
        _addressCleanedOnFetch = url() != text;
    }
    readDownloadMap();
}
