#include "App/Scripting/KavoService.h"

#include "App/AppDelegate.h"

void KavoService::openURL(const std::string& text)
{
    openServiceURL(text);
}

void KavoService::openServiceURL(const std::string& text)
{
    _delegate.openServiceURL(text);
}
