#pragma once
// The notifications of the tag table and the search field that the controller observes. The search field's own
// header (a layer above) names the first too; these stay in a namespace so that both can be included.

#include <string_view>

namespace TagNotifications {

// The search field is to be cleared and hidden.
inline constexpr std::string_view HideFilterControl = "HideFilterControl";
// The tags changed elsewhere (the preferences): the tag list is read again.
inline constexpr std::string_view UpdateTagsNotification = "UpdateTagsNotification";
// Sent by a tag view: every tag is to be deselected.
inline constexpr std::string_view DeselectAllTagsNotification = "DeselectAllTagsNotification";

} // namespace TagNotifications
