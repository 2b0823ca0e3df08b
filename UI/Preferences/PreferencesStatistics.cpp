/*
 * Works in two steps over plain dictionaries: `snapshot` copies the reported settings once, and
 * `changes` later reads the same keys from that copy and from the current settings, reporting
 * those whose boolean readings differ. Neither function keeps state, so the caller must hold the
 * snapshot between the two calls.
 */
#include "UI/Preferences/PreferencesStatistics.h"

#include "Model/Settings/KavoSettingsSingleton.h"

#include <string_view>

namespace PreferencesStatistics {

namespace {

constexpr std::string_view kEnabledITunes = "EnabledITunes";
constexpr std::string_view kProxySwitches[] = {"EnabledHTTPProxy", "EnabledHTTPSProxy", "EnabledSOCKSProxy"};
constexpr std::string_view kSpeedSwitches[] = {"SchedulerSpeedLimitEnable", "SpeedLimitAppActivity"};

bool flag(const Platform::Dictionary& dictionary, std::string_view key)
{
    return Platform::lookup(dictionary, key).toBool();
}

} // namespace

Platform::Dictionary snapshot(const Platform::Dictionary& settings, const MusicTags& musicTags)
{
    Platform::Dictionary taken;
    // A key missing from the settings is left out of the snapshot. `changes` then looks it up as
    // missing there too, so a key absent on both sides counts as unchanged.
    for (std::string_view key : {kSchedulerEnabledKey, kSpeedSwitches[0], kSpeedSwitches[1]})
        if (const Platform::Value& value = Platform::lookup(settings, key); !value.isAbsent())
            taken[std::string(key)] = value;
    Platform::Dictionary music;
    for (const auto& [name, isMusic] : musicTags)
        music[name] = isMusic;
    taken[std::string(kEnabledITunes)] = std::move(music);
    for (std::string_view key : kProxySwitches)
        taken[std::string(key)] = flag(settings, key);
    return taken;
}

Platform::Dictionary changes(const Platform::Dictionary& snapshot, const Platform::Dictionary& settings,
                             const MusicTags& musicTags)
{
    Platform::Dictionary report;
    if (flag(settings, kSchedulerEnabledKey) != flag(snapshot, kSchedulerEnabledKey))
        report["StartScheduler"] = flag(settings, kSchedulerEnabledKey);
    for (std::string_view key : kSpeedSwitches)
        if (flag(settings, key) != flag(snapshot, key))
            report[std::string(key)] = flag(settings, key);
    // Tags are compared only when the snapshot holds a dictionary of them. If it has "A" as false
    // and "A" is now true, the report gets one entry, {"Enabled": true, "TagName": "A"}.
    const Platform::Value& music = Platform::lookup(snapshot, kEnabledITunes);
    if (music.isDictionary()) {
        Platform::Array flipped;
        // The loop follows the current tags, so one that is gone since the snapshot is not
        // reported.
        for (const auto& [name, isMusic] : musicTags)
            if (isMusic != music[name].toBool())
                flipped.emplace_back(Platform::Dictionary{{"Enabled", isMusic}, {"TagName", name}});
        if (!flipped.empty())
            report[std::string(kEnabledITunes)] = std::move(flipped);
    }
    Platform::Dictionary proxies;
    for (std::string_view key : kProxySwitches)
        if (flag(settings, key) != flag(snapshot, key))
            proxies[std::string(key)] = flag(settings, key);
    if (!proxies.empty())
        report["ProxyStateChanged"] = std::move(proxies);
    return report;
}

} // namespace PreferencesStatistics
