#include "Platform/Folders.h"

#include "Platform/BurstScope.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <cstdlib>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace Platform::Folders {

namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path.
fs::path xdg(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return fs::path(value);
    return home() / fallbackBelowHome;
}

// True when `path` equals `folder` or lies below it (both normalised).
bool isWithin(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) // a trailing slash on the folder
            continue;
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// Where the path really leads: every symbolic link followed, dangling ones included (a new file written
// through a dangling link lands at its target). Nothing for a link loop.
std::optional<fs::path> resolve(fs::path base, const fs::path& rest, int& linksLeft)
{
    for (const fs::path& part : rest) {
        if (part.empty() || part == "." || part == "/")
            continue;
        if (part == "..") {
            base = base.parent_path();
            continue;
        }
        fs::path next = base / part;
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(next, ec))) {
            base = std::move(next);
            continue;
        }
        if (--linksLeft < 0)
            return std::nullopt;
        const fs::path target = fs::read_symlink(next, ec);
        if (ec)
            return std::nullopt;
        std::optional<fs::path> resolved = resolve(target.is_absolute() ? fs::path("/") : base, target, linksLeft);
        if (!resolved)
            return std::nullopt;
        base = std::move(*resolved);
    }
    return base;
}

// Where an absolute path leads, and how many more links its resolution may follow.
struct Resolved {
    fs::path path;
    int linksLeft = 0;
};

// In a burst, by absolute path: a folder's components are walked once, not again for each name joined to it.
thread_local BurstKept<std::map<fs::path, std::optional<Resolved>>> keptResolutions;
// A long burst (a folder listing of 100,000 names) starts afresh past this many, rather than keep every file's path.
constexpr size_t kMaxKeptResolutions = 4096;

std::optional<Resolved> resolveAbsolute(const fs::path& absolute)
{
    std::map<fs::path, std::optional<Resolved>>* kept = keptResolutions.get();
    const fs::path parent = absolute.parent_path();
    if (!kept || parent == absolute) {
        int linksLeft = 40; // as the kernel allows
        std::optional<fs::path> path = resolve("/", absolute, linksLeft);
        return path ? std::optional<Resolved>({std::move(*path), linksLeft}) : std::nullopt;
    }
    if (const auto found = kept->find(absolute); found != kept->end())
        return found->second;
    // Resolving goes component by component: the parent's answer is where the last component starts from.
    std::optional<Resolved> result = resolveAbsolute(parent);
    if (result) {
        std::optional<fs::path> path = resolve(result->path, absolute.filename(), result->linksLeft);
        result = path ? std::optional<Resolved>({std::move(*path), result->linksLeft}) : std::nullopt;
    }
    if (kept->size() >= kMaxKeptResolutions)
        kept->clear();
    kept->emplace(absolute, result);
    return result;
}

} // namespace

fs::path home()
{
    const char* value = std::getenv("HOME");
    if (value && value[0] == '/')
        return fs::path(value);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return fs::path(pw->pw_dir);
    return fs::path("/");
}

fs::path configHome()
{
    return xdg("XDG_CONFIG_HOME", ".config");
}

fs::path applicationSupport()
{
    return xdg("XDG_DATA_HOME", ".local/share");
}

fs::path applicationFiles()
{
    return applicationSupport() / "Tarvex Software" / "Kavo3";
}

fs::path logs()
{
    return xdg("XDG_STATE_HOME", ".local/state") / "Tarvex Software" / "Logs";
}

fs::path groupContainer()
{
    return configHome() / (std::string(applicationIdentifier) + ".group");
}

fs::path downloads()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!location.isEmpty())
        return fs::path(location.toStdString());
    return home() / "Downloads";
}

fs::path music()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!location.isEmpty())
        return fs::path(location.toStdString());
    return home() / "Music";
}

bool moveToTrash(const fs::path& path, std::string* error)
{
    QFile file(QString::fromStdString(path.string()));
    if (file.moveToTrash())
        return true;
    if (error)
        *error = file.errorString().toStdString();
    return false;
}

std::optional<fs::path> safeJoin(const fs::path& folder, std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos || name.front() == '/')
        return std::nullopt;
    const fs::path relative(name);
    for (const fs::path& part : relative)
        if (part == "..")
            return std::nullopt;
    const fs::path joined = (folder / relative).lexically_normal();
    if (joined == folder.lexically_normal())
        return std::nullopt; // "." or "./" names the folder itself, not an item in it

    // A link must not lead out of the folder. The name is followed from where the folder really is: the folder's own
    // components are looked at once.
    std::error_code ec;
    const fs::path absoluteFolder = fs::absolute(folder, ec);
    if (ec)
        return std::nullopt;
    const std::optional<Resolved> realFolder = resolveAbsolute(absoluteFolder);
    if (!realFolder)
        return std::nullopt;
    int linksLeft = realFolder->linksLeft;
    const std::optional<fs::path> realJoined = resolve(realFolder->path, relative, linksLeft);
    if (!realJoined || *realJoined == realFolder->path || !isWithin(*realJoined, realFolder->path))
        return std::nullopt;
    return joined;
}

} // namespace Platform::Folders
