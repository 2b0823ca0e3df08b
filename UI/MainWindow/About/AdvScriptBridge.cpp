/*
 * Writes the page's answer to the user defaults and synchronizes at once, under a key chosen by
 * asking isMirvane during the call itself.
 */
#include "UI/MainWindow/About/AdvScriptBridge.h"

#include "Platform/UserDefaults.h"

AdvScriptBridge::AdvScriptBridge(std::function<bool()> isMirvane, QObject* parent)
    : QObject(parent), _isMirvane(std::move(isMirvane))
{
}

void AdvScriptBridge::checkedDontShowAgain(int value)
{
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(Platform::Value(int64_t(value)), _isMirvane() ? dontShowMirvaneAdvKey : dontShowAdvKey);
    defaults.synchronize();
}
