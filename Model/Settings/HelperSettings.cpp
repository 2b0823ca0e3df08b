/*
 * Edits the helper's property list by reading the whole dictionary, changing it in memory and
 * handing it to one writer that replaces the file. setValue and saveWeekDaysSettings need a file
 * that already reads as a dictionary, while saveScheduleSettings builds a new dictionary and can
 * create the file. Both week savers check the grid with WeekSchedule before writing it. Nothing is
 * cached between calls, so the file is read again whenever its old content matters.
 */
#include "Model/Settings/HelperSettings.h"

#include "Model/ModelLog.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/Folders.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDebug>

#include <string>
#include <system_error>

namespace HelperSettings {

namespace {

// Replaces the file with `settings` in one step.
bool write(Platform::Dictionary settings, const std::filesystem::path& file)
{
    std::string error;
    if (!Platform::writePropertyList(file, Platform::Value(std::move(settings)), 0644, &error)) {
        qCWarning(kavoModel) << "helper settings" << file.c_str() << "not written:" << error.c_str();
        return false;
    }
    return true;
}

} // namespace

std::filesystem::path pathForSaveSettings()
{
    return Platform::Folders::groupContainer() / "RVHelperSettings.plist";
}

std::optional<Platform::Dictionary> read(const std::filesystem::path& file)
{
    // With an error code the check does not throw: a path that cannot be examined answers false
    // and counts as missing, without a log line.
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        return std::nullopt;
    std::string error;
    std::optional<Platform::Value> root = Platform::readPropertyList(file, &error);
    if (!root || !root->isDictionary()) {
        qCWarning(kavoModel) << "helper settings" << file.c_str()
                             << "not read:" << (root ? "not a dictionary" : error.c_str());
        return std::nullopt;
    }
    return root->toDictionary();
}

bool setValue(std::string_view key, Platform::Value value, const std::filesystem::path& file)
{
    std::optional<Platform::Dictionary> settings = read(file);
    // Going on with an empty dictionary would replace an unreadable file and lose its other keys.
    if (!settings)
        return false;
    (*settings)[std::string(key)] = std::move(value);
    return write(std::move(*settings), file);
}

bool saveWeekDaysSettings(const Platform::Value& week, const std::filesystem::path& file)
{
    Platform::Value grid = week;
    if (grid.isAbsent())
        grid = Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), kSpeedLimitScheduleKey);
    if (grid.isAbsent())
        return false;
    if (const std::string fault = WeekSchedule::fault(grid); !fault.empty()) {
        qCWarning(kavoModel) << "helper settings" << file.c_str()
                             << "keep their week; the new one is refused:" << fault.c_str();
        return false;
    }
    return setValue(kSpeedLimitScheduleKey, std::move(grid), file);
}

bool saveScheduleSettings(bool schedulerEnabled, const std::filesystem::path& file)
{
    // Read before the file is replaced, as the count and perhaps the week come from it. A missing
    // or unreadable file counts as empty, so the switch can still be saved.
    const Platform::Dictionary stored = read(file).value_or(Platform::Dictionary{});
    // Only the count and the week are carried over: a file with ScheduledTasksCount 3 and some
    // other key keeps the 3 and loses the other key.
    Platform::Dictionary settings{{std::string(kSchedulerEnabledKey), schedulerEnabled}};
    if (auto count = stored.find(kScheduledTasksCountKey); count != stored.end())
        settings.insert(*count);
    const Platform::Value& grid =
        Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), kSpeedLimitScheduleKey);
    // An absent grid is no fault: it falls back to the stored week silently, while a faulty one
    // falls back with a warning.
    const std::string fault = grid.isAbsent() ? std::string() : WeekSchedule::fault(grid);
    if (!grid.isAbsent() && fault.empty()) {
        settings[std::string(kSpeedLimitScheduleKey)] = grid;
    } else if (auto week = stored.find(kSpeedLimitScheduleKey); week != stored.end()) {
        settings.insert(*week);
    }
    if (!fault.empty())
        qCWarning(kavoModel) << "helper settings" << file.c_str()
                             << "keep their week; the settings' one is refused:" << fault.c_str();

    std::error_code error;
    // A folder that exists already is no error here.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        qCWarning(kavoModel) << "helper settings" << file.c_str() << "not written:" << error.message().c_str();
        return false;
    }
    return write(std::move(settings), file);
}

} // namespace HelperSettings
