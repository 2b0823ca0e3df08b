#pragma once
// Typed reads of an engine event's user info. A key the event lacks (the engine leaves out every key after
// a text it could not decode) reads as absent; numbers of any width read as 64 bits.

#include "RavlinCore/EngineEvents.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace EngineEventValues {

inline const EventsHandling::EngineValue* find(const EventsHandling::EngineDictionary& info, std::string_view key)
{
    for (const EventsHandling::EngineEntry& entry : info) {
        if (entry.key == key)
            return &entry.value;
    }
    return nullptr;
}

inline std::optional<int64_t> number(const EventsHandling::EngineDictionary& info, std::string_view key)
{
    const EventsHandling::EngineValue* value = find(info, key);
    if (!value)
        return std::nullopt;
    if (const auto* v = std::get_if<int32_t>(value))
        return *v;
    if (const auto* v = std::get_if<uint32_t>(value))
        return *v;
    if (const auto* v = std::get_if<int64_t>(value))
        return *v;
    if (const auto* v = std::get_if<bool>(value))
        return *v ? 1 : 0;
    return std::nullopt;
}

inline std::optional<int64_t> number(const EventsHandling::EngineEvent& event, std::string_view key)
{
    return number(event.info, key);
}

inline int64_t numberOr(const EventsHandling::EngineEvent& event, std::string_view key, int64_t fallback = 0)
{
    return number(event.info, key).value_or(fallback);
}

inline uint32_t uid(const EventsHandling::EngineEvent& event)
{
    return uint32_t(numberOr(event, EventsHandling::Key::uuid));
}

inline std::optional<std::string> text(const EventsHandling::EngineEvent& event, std::string_view key)
{
    const EventsHandling::EngineValue* value = event.Find(key);
    const auto* v = value ? std::get_if<std::string>(value) : nullptr;
    return v ? std::optional<std::string>(*v) : std::nullopt;
}

inline const EventsHandling::EngineArray* array(const EventsHandling::EngineEvent& event, std::string_view key)
{
    const EventsHandling::EngineValue* value = event.Find(key);
    return value ? std::get_if<EventsHandling::EngineArray>(value) : nullptr;
}

// A number of one entry of an array value; 0 when absent.
inline int64_t entryNumber(const EventsHandling::EngineDictionary& entry, std::string_view key)
{
    return number(entry, key).value_or(0);
}

} // namespace EngineEventValues
