#pragma once
// The notifications of the tag table that the controller observes.

#include <string_view>

namespace TagNotifications {

// Sent by a tag view: every tag is to be deselected.
inline constexpr std::string_view DeselectAllTagsNotification = "DeselectAllTagsNotification";

} // namespace TagNotifications
