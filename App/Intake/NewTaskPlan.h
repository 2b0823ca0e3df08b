#pragma once
// One link of a list on its way to becoming a task: what the main thread decided without asking the disk, then
// what the adder's thread found and made there. Planned and added on the main thread; in between only the adder's
// thread holds it.

#include "Platform/Value.h"

#include <QtCore/QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct NewTaskPlan {
    // The parameters as given, the address decoded (for the automatic tags only).
    Platform::Dictionary values;
    QUrl url;
    // The address as the task keeps it, and its form for knowing it again.
    std::string urlText;
    std::string knownForm;
    std::optional<std::string> comment;
    std::vector<std::string> tags;
    std::string folder;
    bool relocated = false;
    // A file name no task and no other plan holds; the disk not asked yet.
    std::optional<std::string> name;
    // Set on the adder's thread when the folder had no item of that name and the package was made for it: the add
    // then asks the disk nothing. Otherwise the add chooses the name anew, as a lone link's add does.
    std::optional<std::filesystem::path> targetPath;
};
