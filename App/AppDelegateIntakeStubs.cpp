// Stand-ins for members of the intake and engine-event sections until those are built.
#include "App/AppDelegate.h"

#include "Model/Store/KavoTasker.h"

bool AppDelegate::checkUrlProtocols(const std::string&)
{
    return false;
}

Platform::Dictionary AppDelegate::defaultParamsWithDictionary(const Platform::Dictionary& params)
{
    return params;
}

bool AppDelegate::alertNeeRedownloadUrl(const std::string&)
{
    return false;
}

std::optional<uint32_t> AppDelegate::addTaskNOWindows(const Platform::Dictionary&)
{
    return std::nullopt;
}
