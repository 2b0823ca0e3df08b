/*
 * Appends events to one list shared by the whole process. The senders do not look at enabled(), so
 * the caller has to check consent first.
 */
#include "App/Statistics/Quenlo.h"

Quenlo& Quenlo::sharedQuenlo()
{
    static Quenlo shared;
    return shared;
}

void Quenlo::sendEventWithStringValue(const std::string& name, const std::string& value)
{
    sharedQuenlo()._events.push_back({name, value});
}

void Quenlo::sendEventWithNumberValue(const std::string& name, const Platform::Value& value)
{
    sharedQuenlo()._events.push_back({name, value});
}

void Quenlo::sendEventWithDictionary(const std::string& name, const Platform::Dictionary& value)
{
    sharedQuenlo()._events.push_back({name, value});
}
