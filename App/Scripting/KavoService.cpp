/*
 * Hands a received text straight on to the controller's callback, and finds where an executable is
 * mapped by walking the loaded ELF objects until one has the same resolved path.
 */
#include "App/Scripting/KavoService.h"

#include "App/Log/KavoLogger.h"

#include <link.h>

namespace {

// A path that cannot be resolved is compared as given; the error code keeps that failure from
// throwing inside the loader's walk.
std::filesystem::path resolved(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

struct Search {
    std::filesystem::path executable;
    std::filesystem::path mainProgram;
    std::uintptr_t header = 0;
};

// Returning 0 moves the walk on to the next object, 1 ends it.
int findHeader(dl_phdr_info* info, size_t, void* data)
{
    Search& search = *static_cast<Search*>(data);
    // The loader names the main program "".
    const bool isMain = !info->dlpi_name || !*info->dlpi_name;
    if (resolved(isMain ? search.mainProgram : std::filesystem::path(info->dlpi_name)) != search.executable)
        return 0;
    // The header is where the segment that starts at the file's first byte is mapped.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && segment.p_offset == 0) {
            // dlpi_addr is only the load bias: with bias 0 and p_vaddr 0x400000 the header is at
            // 0x400000.
            search.header = info->dlpi_addr + segment.p_vaddr;
            return 1;
        }
    }
    return 0;
}

} // namespace

void KavoService::openURL(const std::string& text)
{
    openServiceURL(text);
}

void KavoService::openServiceURL(const std::string& text)
{
    _delegateOpen(text);
}

std::uintptr_t KavoService::dumpLoadAddresses(const std::string& identifier, const std::filesystem::path& executable)
{
    // Resolved up front, as findHeader compares paths by plain equality.
    Search search{resolved(executable), resolved("/proc/self/exe"), 0};
    dl_iterate_phdr(&findHeader, &search);
    KavoLogger::info("%s : load address (0x%0llx)", identifier.c_str(), static_cast<unsigned long long>(search.header));
    return search.header;
}
