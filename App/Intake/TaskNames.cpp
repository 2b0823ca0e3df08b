#include "App/Intake/TaskNames.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Folders.h"

namespace TaskNames {

std::optional<std::string> storedFileName(KavoTasker& tasker, std::optional<std::string_view> name,
                                          std::string_view folder, uint32_t uid, std::string_view fallback)
{
    if (name)
        if (std::optional<std::string> stored = tasker.uniqueFileName(*name, folder, uid))
            return stored;
    if (fallback.empty())
        return std::nullopt;
    return tasker.uniqueFileName(fallback, folder, uid);
}

std::optional<std::filesystem::path> pathInFolder(std::string_view folder, std::string_view name)
{
    return Platform::Folders::safeJoin(RecordPaths::expandTilde(folder), name);
}

} // namespace TaskNames
