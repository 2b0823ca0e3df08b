/*
 * Turns a name from outside into a stored one by trying the given name first and a fallback
 * second, with the tasker deciding what is free. The two naming functions share that order and
 * differ only in the tasker call they pass in: one names the folder and the task, the other asks a
 * predicate about planned names. The path is a separate, later step, which joins the chosen name
 * to its folder.
 */
#include "App/Intake/TaskNames.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Folders.h"

namespace TaskNames {

namespace {

// The given name's free form, else the fallback's.
std::optional<std::string> givenOrFallback(std::optional<std::string_view> name, std::string_view fallback,
                                           const std::function<std::optional<std::string>(std::string_view)>& free)
{
    // A name that is present but yields nothing usable falls through to the fallback, as an absent
    // one does.
    if (name)
        if (std::optional<std::string> stored = free(*name))
            return stored;
    if (fallback.empty())
        return std::nullopt;
    return free(fallback);
}

} // namespace

std::optional<std::string> storedFileName(KavoTasker& tasker, std::optional<std::string_view> name,
                                          std::string_view folder, uint32_t uid, std::string_view fallback)
{
    return givenOrFallback(name, fallback,
                           [&](std::string_view given) { return tasker.uniqueFileName(given, folder, uid); });
}

std::optional<std::string> plannedFileName(KavoTasker& tasker, std::optional<std::string_view> name,
                                           std::string_view fallback,
                                           const std::function<bool(const std::string&)>& isPlanned)
{
    return givenOrFallback(name, fallback,
                           [&](std::string_view given) { return tasker.unheldFileName(given, isPlanned); });
}

std::optional<std::filesystem::path> pathInFolder(std::string_view folder, std::string_view name)
{
    return Platform::Folders::safeJoin(RecordPaths::expandTilde(folder), name);
}

} // namespace TaskNames
