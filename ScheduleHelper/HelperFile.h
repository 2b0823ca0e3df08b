#pragma once
// The helper's reading of "RVHelperSettings.plist", judged whole on every tick: anyone may have put anything at
// that path, so only a regular XML property list of at most 1 MiB whose root is a dictionary is taken.

#include "Platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>

struct HelperFile {
    // The dictionary; none when the file is refused.
    std::optional<Platform::Dictionary> settings;
    // Why it was refused; empty when it was not.
    std::string fault;
    // What was found, the bytes or the reason they could not be read: equal contents give equal texts, so a
    // fault is told once per content.
    std::string content;

    static HelperFile read(const std::filesystem::path& file);
};
