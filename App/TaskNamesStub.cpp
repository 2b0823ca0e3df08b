// Stand-in for the intake's name helper until it is merged: a unique stored name, or the fallback's.
#include "App/TaskNames.h"

#include "Model/Store/KavoTasker.h"

std::optional<std::string> TaskNames::storedFileName(KavoTasker& tasker, std::optional<std::string_view> name,
                                                     std::string_view folder, uint32_t uid, std::string_view fallback)
{
    std::optional<std::string> stored = name ? tasker.uniqueFileName(*name, folder, uid) : std::nullopt;
    if (!stored && !fallback.empty())
        stored = tasker.uniqueFileName(fallback, folder, uid);
    return stored;
}
