#include "SafariExtension/HostLog.h"

#include <cstdio>

void hostLog(std::string_view line)
{
    std::fprintf(stderr, "KavoSafariExtension: %.*s\n", int(line.size()), line.data());
    std::fflush(stderr);
}
