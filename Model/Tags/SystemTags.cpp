#include "Model/Tags/SystemTags.h"

#include "Platform/ExtendedAttributes.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The attribute has no escape: a comma in a name is written as a blank, and so it reads back.
std::string asWritten(std::string name)
{
    std::replace(name.begin(), name.end(), ',', ' ');
    return name;
}

} // namespace

void updateSystemTags(const std::vector<std::string>& names, const std::vector<std::string>& allTagNames,
                      const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    std::optional<std::vector<std::string>> tags = Platform::ExtendedAttributes::fileTags(path);
    if (!tags)
        return;
    std::erase_if(*tags, [&](const std::string& tag) {
        return std::any_of(allTagNames.begin(), allTagNames.end(),
                           [&](const std::string& ours) { return asWritten(ours) == tag; });
    });
    tags->insert(tags->end(), names.begin(), names.end());
    Platform::ExtendedAttributes::setFileTags(path, *tags);
}
