/*
 * Takes a settings file through a bounded read, a parse and a check of its root, each of which can
 * refuse it with a fault.
 */
#include "ScheduleHelper/HelperFile.h"

#include "Platform/PropertyList.h"
#include "Platform/RegularFile.h"

namespace {

constexpr size_t maxBytes = 1 << 20;

} // namespace

HelperFile HelperFile::read(const std::filesystem::path& file)
{
    HelperFile result;
    std::string why;
    const std::optional<std::string> bytes = Platform::readRegularFile(file, maxBytes, &why);
    if (!bytes) {
        result.fault = "not read: " + why;
        result.content = result.fault;
        return result;
    }
    // The prefix keeps a file whose bytes happen to spell a read fault from comparing equal to
    // that fault.
    result.content = "bytes:" + *bytes;
    std::string error;
    const std::optional<Platform::Value> root = Platform::parseXMLPropertyList(*bytes, &error);
    if (!root)
        result.fault = "no XML property list: " + error;
    else if (!root->isDictionary())
        result.fault = "its root is no dictionary";
    else
        result.settings = root->toDictionary();
    return result;
}
