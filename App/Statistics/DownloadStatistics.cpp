/*
 * Builds the usage event of a finished download from the task's own values and the record made at
 * its intake. takeSenderEntry comes first and removes that record from the user defaults, so its
 * result has to be kept until downloadTaskEvent has used it.
 */
#include "App/Statistics/DownloadStatistics.h"

#include "Model/Records/RVTag.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <string>

namespace DownloadStatistics {

namespace {

std::string startTypeName(const Platform::Value& startType)
{
    if (startType.isAbsent())
        return "manually";
    switch (startType.toInt64()) {
    case 0:
        return "manually";
    case 1:
        return "immediately";
    case 2:
        return "scheduled";
    // An unknown code still yields a StartType in the event, with empty text.
    default:
        return "";
    }
}

} // namespace

SenderEntry takeSenderEntry(Platform::UserDefaults& defaults, uint32_t uid)
{
    const std::optional<Platform::Value> taken = defaults.takeObjectFromDictionary(std::to_string(uid), sendersKey);
    if (!taken)
        return {};
    // From here the table is known to exist, even if it holds no dictionary for this uid;
    // downloadTaskEvent treats the two cases differently.
    SenderEntry sender{true, std::nullopt};
    if (const Platform::Dictionary* entry = taken->asDictionary())
        sender.entry = *entry;
    return sender;
}

Platform::Dictionary downloadTaskEvent(RVUrl& task, const SenderEntry& sender)
{
    const std::vector<RVTag::Ptr> tags = task.tags();
    // A task without a URL, or with one that has no host part, ends up with an empty host and gets
    // the placeholder text below.
    const std::string host = QUrl(QString::fromStdString(task.url().value_or(""))).host().toStdString();
    Platform::Dictionary event{
        {"DownloadType", "URL"},
        {"DownloadHost", host.empty() ? std::string("host is empty") : host},
        {"DownloadSize", task.fileSizeValue()},
        {"DownloadThreadsCount", task.threadsCountValue()},
        {"TagsCount", int64_t(std::count_if(tags.begin(), tags.end(),
                                            [](const RVTag::Ptr& tag) { return tag && !tag->isOther().toBool(); }))},
        {"UseAuthorization", task.useAuthorizationValue()},
    };
    if (sender.entry)
        if (const std::string* from = Platform::lookup(*sender.entry, "Sender").asString())
            event.emplace("AddTaskFrom", *from);
    // Without a table StartType is left out; with a table but no entry for the task it is
    // "manually".
    if (sender.tableExists)
        event.emplace("StartType",
                      startTypeName(sender.entry ? Platform::lookup(*sender.entry, "StartType") : Platform::Value()));
    return event;
}

} // namespace DownloadStatistics
