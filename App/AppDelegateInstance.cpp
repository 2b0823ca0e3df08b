// What the one running Kavo is asked to open: by the desktop, by a later Kavo, by its own command line.
#include "App/AppDelegate.h"

#include "App/KavoLogger.h"
#include "App/LaunchUris.h"

#include <algorithm>

void AppDelegate::openUris(const std::vector<std::string>& uris)
{
    // Handed over while launch is still under way (an alert may be up): the store and tasks are not there yet.
    if (!_isFinishedLoad) {
        deferUntilLaunched([this, uris] { openUris(uris); });
        return;
    }
    std::vector<std::string> files;
    for (const std::string& uri : uris) {
        if (const auto file = LaunchUris::localFile(uri)) {
            files.push_back(file->string());
            continue;
        }
        // Only the scheme: the rest may carry cookies and passwords.
        const size_t colon = uri.find(':');
        const std::string scheme =
            colon == std::string::npos ? "scheme-less" : uri.substr(0, std::min(colon, size_t(32)));
        KavoLogger::info("opening a %s address", scheme.c_str());
        OpenURLEvent(uri);
    }
    if (files.empty())
        return;
    KavoLogger::info("opening %zu file(s)", files.size());
    openFiles(files);
}
