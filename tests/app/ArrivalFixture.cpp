#include "ArrivalFixture.h"

#include "App/Intake/UrlIntake.h"

namespace AppTests {

std::vector<std::string> ArrivalFixture::stackedUrls() const
{
    std::vector<std::string> urls;
    for (const Platform::Dictionary& entry : intake().urlStack().entries())
        urls.push_back(Platform::lookup(entry, "url").toString());
    return urls;
}

} // namespace AppTests
