#include "Model/Tags/SystemTags.h"

#include "Platform/ExtendedAttributes.h"

#include <algorithm>
#include <sys/stat.h>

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
        return std::find(allTagNames.begin(), allTagNames.end(), tag) != allTagNames.end();
    });
    tags->insert(tags->end(), names.begin(), names.end());
    Platform::ExtendedAttributes::setFileTags(path, *tags);
}
