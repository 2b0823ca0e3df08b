#pragma once
// A task store filled the way a heavy user's looks: most tasks finished, every tenth one waiting, each in one of
// a few tags, every attribute a real download has. No package is made on disk.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Platform/ObjectStore/ObjectContext.h"

namespace TaskStoreSeed {

// `waitingState`: the state of every tenth task (5 queued, 6 stopped by the user, who then suspended it).
inline void fill(Platform::ObjectContext& context, const std::filesystem::path& downloads, int taskCount, int tagCount,
                 int waitingState) {
  std::vector<RVTag::Ptr> tags;
  for (int t = 0; t < tagCount; ++t) {
    auto tag = context.insertNewObject<RVTag>(RVTag::entityName);
    tag->setName("Tag " + std::to_string(t));
    tag->setPath("~/Downloads/Tag " + std::to_string(t));
    tags.push_back(tag);
  }
  const Platform::Date now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  for (int i = 0; i < taskCount; ++i) {
    auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
    const std::string n = std::to_string(i);
    const bool waiting = i % 10 == 0;
    task->setUid(100000 + i);
    task->setTypeValue(0);
    task->setStateValue(waiting ? waitingState : 9);
    task->setTargetFilePath((downloads / ("archive-" + n + ".tar.gz")).string());
    task->setFileSizeValue(int64_t(1) << 30);
    task->setLoadedSizeValue(int64_t(1) << 29);
    task->setElapsedTimeSecValue(3600);
    task->setCreateTime(now);
    task->setCompleteTime(now);
    task->setIsDeletedTaskValue(false);
    task->setIsScheduledValue(false);
    task->setIsSuspendedValue(waiting);
    task->setIsRelocatedValue(false);
    task->setPriorityValue(waiting ? uint32_t(i / 10) : uint32_t(10000 + i));
    task->setOrderValue(uint32_t(i));
    task->setSpeedLimitValue(0);
    task->setSpeedLimitUValue(0);
    task->setUrl("https://downloads.example.org/releases/2023/12/archive-" + n + ".tar.gz?mirror=eu");
    task->setUrlRedirect("https://mirror-eu.example.org/releases/archive-" + n + ".tar.gz");
    task->setReferrer("https://www.example.org/download/page-" + n + ".html");
    task->setComment("");
    task->setContentType("application/gzip");
    task->setRedirectFile("archive-" + n + ".tar.gz");
    task->setIsChangeFileNameValue(false);
    task->setUseAuthorizationValue(false);
    task->setIsDirValue(false);
    task->setIsDirParentValue(false);
    task->setIsSecureFtpValue(false);
    task->setServerPort(443);
    task->setThreadsCountValue(4);
    task->addTagsObject(tags[size_t(i % tagCount)]);
  }
  std::string error;
  if (!context.save(&error)) throw std::runtime_error(error);
}

}  // namespace TaskStoreSeed
