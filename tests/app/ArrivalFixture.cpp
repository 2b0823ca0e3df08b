/*
 * Ends the controller from the derived destructor, while the recording sides are still alive, and
 * builds the scripting side on first use.
 */
#include "ArrivalFixture.h"

#include "App/Main/IntakeWiring.h"

namespace AppTests {

ArrivalFixture::~ArrivalFixture()
{
    endDelegate();
}

KavoApplication& ArrivalFixture::scripting()
{
    // QPointer turns null when its intake is destroyed, so a later launch rebuilds the pair even
    // at a reused address.
    if (!_scripting || _scriptingIntake != &intake()) {
        _scripting.reset();
        _service = std::make_unique<KavoService>([this](const std::string& text) { intake().openServiceURL(text); });
        _scripting = std::make_unique<KavoApplication>(*_service);
        connectScripting(*_scripting, *app, intake());
        _scriptingIntake = &intake();
    }
    return *_scripting;
}

std::vector<std::string> ArrivalFixture::stackedUrls() const
{
    std::vector<std::string> urls;
    for (const Platform::Dictionary& entry : intake().urlStack().entries())
        urls.push_back(Platform::lookup(entry, "url").toString());
    return urls;
}

} // namespace AppTests
