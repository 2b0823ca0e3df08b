#pragma once
// The usage event of a finished download, and the record of where each task came from that it reads. Main thread.

#include "Model/Records/RVUrl.h"
#include "Platform/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform {
class UserDefaults;
}

namespace DownloadStatistics {

// User defaults: per task uid (decimal text) {"Sender", "StartType"}, written at intake, taken at completion.
inline constexpr std::string_view sendersKey = "QuenloNewTaskSender";

struct SenderEntry {
    bool tableExists = false;
    std::optional<Platform::Dictionary> entry;
};

// Takes the task's entry out of the table in place.
SenderEntry takeSenderEntry(Platform::UserDefaults& defaults, uint32_t uid);

// "DownloadTask": the kind, the server's host, size, connection count, sender, start type, the number of tags other
// than the default tag (isOther) and whether credentials were used.
Platform::Dictionary downloadTaskEvent(RVUrl& task, const SenderEntry& sender);

} // namespace DownloadStatistics
