#pragma once

#include <string_view>
#include <vector>

#include "RavlinCore/EventHandler.h"

namespace Threads {

// One entry of a folder listing: name, size and the date text as the server wrote them.
using FtpListEntry = EventsHandling::FtpFolderEntry;

// The entries of a "LIST -la" answer, Unix ("-rw-r--r-- 1 u g 123 Jan 12 10:30 name") and DOS
// ("01-12-20 10:30AM <DIR> name") lines alike. Symbolic links lose their " -> target". Lines that give no
// name ("total 12", blank lines) are skipped, and so are names no file in the folder can have: ".", "..",
// and names holding a path separator or NUL.
std::vector<FtpListEntry> ParseFtpListing(std::string_view listing);

}  // namespace Threads
