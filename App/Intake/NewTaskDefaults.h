#pragma once
// The new-task defaults the user saved in the dialog (user defaults "NewTaskDefaults") as task parameters, for
// downloads added without the dialog. Reads only user defaults. Main thread.

#include "Platform/Value.h"

#include <string_view>

namespace Platform {
class UserDefaults;
}

namespace NewTaskDefaults {

inline constexpr std::string_view defaultsKey = "NewTaskDefaults";

// "tags" from "Tags", "threadsCount" from "ThreadsCount", "startType" from "StartType" (each when present), and
// "ChangedTargetFolder" YES with "savePath" when "Folder" is a non-empty text. Empty without saved defaults.
Platform::Dictionary defaultParams(const Platform::UserDefaults& defaults);

// A copy of the parameters completed from defaultParams: its "threadsCount" and "startType" win, its "savePath"
// sets "ChangedTargetFolder" YES and "savePath", its "tags" apply only when the parameters have none.
Platform::Dictionary defaultParamsWithDictionary(const Platform::Dictionary& params,
                                                 const Platform::UserDefaults& defaults);

} // namespace NewTaskDefaults
