// One object may answer for several dialog families: each family it implements answers through it, and the
// controller stands in for the rest.
#include "AppFixture.h"

#include "App/AppDelegate.h"
#include "App/Seams/AddingProgressSide.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/FtpListSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PreferencesSide.h"
#include "App/Seams/UrlListSide.h"

namespace AppTests {
namespace {

// Empty bodies are enough because the sides have no pure virtual functions, so an object needs to
// override only what it cares about.
class Credentials : public CredentialSide {};
class Intake : public NewTaskDialogSide, public UrlListSide, public FtpListSide, public AddingProgressSide {};
class Everything : public NewTaskDialogSide,
                   public UrlListSide,
                   public FtpListSide,
                   public AddingProgressSide,
                   public CredentialSide {};

// The families that answer through `object`, by field name; a field holding anything else is named with "?".
std::vector<std::string> answeredBy(const DialogSides& sides, const void* object)
{
    // Filled in the fixed order of the checks below, so the expected lists must name the families
    // in that order too.
    std::vector<std::string> names;
    auto check = [&](const char* name, const auto& side) {
        // An object with several bases has a different address for each of them, so comparing the
        // side's pointer directly could fail for the right object. The cast to const void* gives
        // the address of the whole object. An empty field adds nothing, and one that holds another
        // object is listed as, say, "?urlList".
        if (side)
            names.push_back(dynamic_cast<const void*>(side) == object ? name : std::string("?") + name);
    };
    check("newTask", sides.newTask);
    check("urlList", sides.urlList);
    check("ftpList", sides.ftpList);
    check("addingProgress", sides.addingProgress);
    check("credentials", sides.credentials);
    return names;
}

// Covers both directions: a family that is implemented but not filled in is missing from the list,
// and one filled in without being implemented makes it longer.
TEST(DialogSidesTest, AnObjectAnswersForEachFamilyItImplementsAndNoOther)
{
    Credentials credentials;
    Intake intake;
    Everything everything;
    struct Case {
        const char* name;
        DialogSides sides;
        const void* object;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one family", DialogSides::of(credentials), &credentials, {"credentials"}},
        {"the intake windows", DialogSides::of(intake), &intake, {"newTask", "urlList", "ftpList", "addingProgress"}},
        {"every family",
         DialogSides::of(everything),
         &everything,
         {"newTask", "urlList", "ftpList", "addingProgress", "credentials"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answeredBy(c.sides, c.object), c.expected);
    }
}

using DialogSidesStandInTest = AppFixture;

TEST_F(DialogSidesStandInTest, FamiliesLeftEmptyDoNothing)
{
    AppDelegate& delegate = makeDelegate();
    const DialogSides& given = delegate.environment().dialogs;
    EXPECT_FALSE(delegate.newTaskDialog().isOpenNewTaskWindow());
    EXPECT_FALSE(given.urlList->runUrlList({Platform::Dictionary{{"url", "http://127.0.0.1/a"}}}, ""));
    EXPECT_FALSE(given.ftpList->chooseFtpFiles("ftp://127.0.0.1/pub", {}));
    given.addingProgress->showAddingProgress([] { FAIL() << "nothing to cancel"; });
    EXPECT_TRUE(delegate.credentials().getAvailableAuth("http://127.0.0.1/a").empty());
    // Has no result to compare; returning without a crash is the check.
    delegate.preferences().setBtnPluginState(1);
}

} // namespace
} // namespace AppTests
