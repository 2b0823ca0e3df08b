// What the one running Kavo is asked to open: by the desktop, by a later Kavo, by its own command line.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/LaunchUris.h"
#include "App/Intake/TaskUrl.h"
#include "App/Log/KavoLogger.h"

#include <algorithm>
#include <memory>

namespace {

// A long hand-over is taken this many entries at a time, with a pass of the main loop between: the bus is
// answered and a quit is heard while the rest waits.
constexpr size_t kUrisPerPass = 256;
// Enough of an address to hold any scheme a log line shows.
constexpr size_t kSchemeHeadLength = 64;

} // namespace

struct UrlIntake::HandOver {
    std::vector<std::string> uris;
    size_t next = 0;
    std::vector<std::string> files;
};

// Once the intake quits, the rest is left.
void UrlIntake::openSlice(std::shared_ptr<HandOver> handOver)
{
    const size_t end = std::min(handOver->uris.size(), handOver->next + kUrisPerPass);
    for (; handOver->next < end; ++handOver->next) {
        const std::string& uri = handOver->uris[handOver->next];
        if (const auto file = LaunchUris::localFile(uri)) {
            handOver->files.push_back(file->string());
            continue;
        }
        // Only the scheme: the rest may carry cookies and passwords, and may be megabytes long (an extension's
        // list), so only the text up to the first colon is read.
        const std::string head = uri.substr(0, std::min(uri.find(':') + 1, kSchemeHeadLength));
        KavoLogger::info("opening a %s address", TaskUrl::schemeForLog(TaskUrl::fromReceivedText(head)).c_str());
        // Moved on: an extension's list may be megabytes long.
        OpenURLEvent(std::move(handOver->uris[handOver->next]));
    }
    if (end < handOver->uris.size()) {
        _later([this, handOver] {
            if (!_quitting)
                openSlice(handOver);
        });
        return;
    }
    if (handOver->files.empty())
        return;
    KavoLogger::info("opening %zu file(s)", handOver->files.size());
    openFiles(handOver->files);
}

void UrlIntake::openUris(std::vector<std::string> uris)
{
    // Handed over while launch is still under way (an alert may be up): the store and tasks are not there yet.
    if (!_launched) {
        deferUntilLaunched([this, uris] { openUris(uris); });
        return;
    }
    openSlice(std::make_shared<HandOver>(HandOver{std::move(uris), 0, {}}));
}
