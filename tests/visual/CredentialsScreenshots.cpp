// Shows the password manager on a real X screen, light and dark: its list of stored logins, the sheet that asks
// which kind to add and the sheet of a site password; writes passwords-, choice- and login-<look>.png into the
// folder given as the only argument, for a person to look at.

#include "ScreenshotProgram.h"
#include "ui/FakeSecretStore.h"

#include "Model/Store/KavoCooker.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/KavoKeychainController.h"
#include "UI/Intake/KavoPassChoiseController.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/Intake/WebLoginWindow.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

namespace {

// The picture is taken from the screen and not from the widget, so the window has to be raised
// above others, and the 300 ms give it time to finish drawing after it is shown.
void shoot(QWidget& window, const QString& folder, const QString& name)
{
    window.show();
    window.raise();
    Screenshots::waitUntilShown(window, name);
    TestSupport::runLoopFor(std::chrono::milliseconds(300));
    Screenshots::save(Screenshots::grabFromScreen(window), folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    // Made before the application and the store, and so removed after both; the store lives in its
    // folder.
    const Screenshots::ScratchHome scratch;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    std::unique_ptr<Platform::ObjectContext> store = Screenshots::openScratchStore(scratch.path());
    if (!store)
        return 1;

    FakeSecretStore secrets;
    // The keychain works on the secrets and the cooker on the store's context, so each is declared
    // after what it uses and is destroyed before it.
    KavoKeychain keychain(secrets);
    keychain.setPassword("secret", "https://files.example.org/", "ann");
    keychain.setPassword("secret", "ftp://mirror.example.net", "anonymous-reader");
    KavoCooker cooker;
    cooker.setContext(store.get());
    // The third login of the list: two passwords from the keychain and one cookie make the three
    // rows checked below.
    cooker.addCookieValue("sid=1", "https://shop.example.com/account/login");
    cooker.save();
    NoWebLoginWindow capture;

    // The palette is set before the windows are built, and they are built anew for each look.
    for (bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        KavoPassMngrWindow window({&keychain, &capture, {}});
        KavoKeychainController& list = *window.keyChainController();
        list.setCooker(&cooker);
        list.initController();
        // The edit button further down works on the selected row, so this choice decides which
        // login the sheet shows.
        list.pwdTable()->selectRow(0);
        if (list.pwdTable()->rowCount() != 3)
            Screenshots::fail("passwords-" + look, "the list does not show the three logins");
        shoot(window, *folder, "passwords-" + look);

        // A child of the window but also a local: declared later, it is destroyed first, so the
        // parent does not delete it again.
        KavoPassChoiseController choice(&window);
        shoot(choice, *folder, "choice-" + look);
        choice.close();

        list.editBtn()->click();
        QDialog& sheet = *list.editAccountWindow();
        if (list.txtHost()->text() != "https://files.example.org" || list.txtPass()->text() != "secret")
            Screenshots::fail("login-" + look, "the sheet does not show the chosen login");
        shoot(sheet, *folder, "login-" + look);
        // Ends the sheet with QDialog's rejected result before its window goes at the end of the
        // round.
        sheet.done(0);
    }
    return Screenshots::exitStatus();
}
