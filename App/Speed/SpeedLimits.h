#pragma once
// The global speed limit the settings ask for at a given moment: manual mode always, automatic mode while the
// application-activity rule or the time window holds. Limits are stored in KB/s and given to the engine in
// bytes per second (× 1000, not 1024); 0 means no limit.

#include "Platform/Value.h"

#include <cstdint>

namespace Platform {
class UserDefaults;
}

namespace SpeedLimits {

// User-defaults keys.
inline constexpr std::string_view kSpeedLimitType = "SpeedLimitType";
inline constexpr std::string_view kSpeedUpLimitType = "SpeedUpLimitType";
inline constexpr std::string_view kBandLimitationValue = "BandLimitationValue";
inline constexpr std::string_view kSpeedUpLimitationValue = "SpeedUpLimitationValue";
inline constexpr std::string_view kSpeedUpDown = "SpeedUpDown";

// "SpeedLimitType" and "SpeedUpLimitType".
enum Mode { unlimited = 0, manual = 1, automatic = 2 };

// KB/s to bytes per second in 64 bits, saturated at the engine's largest limit; a negative value is no limit.
int32_t bytesPerSecondFromKilobytes(int64_t kilobytes);

// Whether the time-window rule holds at `now`: it is on, today (local time) is one of its weekdays and the
// time of day lies in its window.
bool needLimitSpeedBySchedule(const Platform::Dictionary& settings, Platform::Date now);

// The download limit in bytes per second.
uint32_t limitedDownloadSpeed(const Platform::UserDefaults& defaults, const Platform::Dictionary& settings,
                              Platform::Date now);
uint32_t limitedUpLoadSpeed(const Platform::UserDefaults& defaults, const Platform::Dictionary& settings,
                            Platform::Date now);

// The user's connection type's entry in the table of maximum speeds; 0 when there is none.
uint32_t maxDownloadSpeed(const Platform::Dictionary& settings);

} // namespace SpeedLimits
