// Shows the preferences window on a real X screen, once per pane, and writes Preferences-<pane>-<look>.png into the
// output folder for a person to look at: each pane in the light look and in a run started in the dark look, and the
// Proxy pane without a keyring (Preferences-Proxy-nokeyring-<look>.png). A window
// not 620 points wide, not as high as its pane, or whose corner is not the look's window colour is a failed check.
//   preferences-screenshots <folder for the PNGs>

#include "ui/FakeSecretStore.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/KavoPrefsWindow.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Preferences/KavoPreferencesController.h"
#include "UI/Preferences/PreferencesPane.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

const char* const kPanes[] = {"General", "Proxy", "Scheduler", "AutoSpeed", "Tags", "Browsers"};

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

void shoot(const QString& folder, int pane, bool dark, KavoTagger& tagger, KavoKeychain& keychain,
           const QString& variant = {})
{
    const QString shot = QString("Preferences-%1%2-%3").arg(kPanes[pane], variant, dark ? "dark" : "light");
    Platform::UserDefaults::standardUserDefaults().setObject(int64_t(pane), "LastSelectedPrefTab");
    PreferencesSeams seams;
    seams.tagger = &tagger;
    seams.keychain = &keychain;
    KavoPreferencesController controller{seams};
    KavoPrefsWindow* window = controller.window();
    window->move(40, 40);
    window->show();
    Screenshots::waitUntilShown(*window, shot);
    TestSupport::runLoopFor(std::chrono::milliseconds(150));
    const QImage image = Screenshots::grabFromScreen(*window);
    Screenshots::save(image, folder, shot);

    const int height = controller.pane(pane)->paneHeight();
    if (image.width() != KavoPreferencesController::windowWidth || image.height() != height)
        Screenshots::fail(shot, QString("the window is %1 x %2, not %3 x %4")
                                    .arg(image.width())
                                    .arg(image.height())
                                    .arg(KavoPreferencesController::windowWidth)
                                    .arg(height));
    const QColor corner = image.pixelColor(image.width() - 3, image.height() - 3);
    const QColor background = window->palette().color(QPalette::Window);
    if (!near(corner, background))
        Screenshots::fail(
            shot, QString("the corner shows %1, the look's window colour is %2").arg(corner.name(), background.name()));
    // Closing stores, as every close does; the scratch home takes it.
    window->close();
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    Screenshots::ScratchHome home;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default tags, whose first one (with its rule) the Tags pane shows.
    std::unique_ptr<Platform::ObjectContext> store = Screenshots::openScratchStore(home.path());
    if (!store)
        return 1;
    KavoTagger tagger(std::filesystem::path(home.path().toStdString()) / "Downloads");
    tagger.setManagedObjectContext(store.get());
    tagger.allTags();
    // The Browsers pane's password manager, on a keyring of its own.
    FakeSecretStore keyring;
    KavoKeychain keychain(keyring);
    // The proxy passwords' keyring, which answers until the last shots.
    auto proxyKeyring = std::make_shared<FakeSecretStore>();
    KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), proxyKeyring);
    for (bool dark : {false, true}) {
        // Each look from the start: the windows are made after the palette is set.
        qApp->setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        for (int pane = 0; pane < KavoPreferencesController::paneCount; ++pane)
            shoot(*folder, pane, dark, tagger, keychain);
    }
    // Without a keyring the Proxy pane says where a typed password is kept.
    proxyKeyring->unreachable = true;
    for (bool dark : {false, true}) {
        qApp->setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        shoot(*folder, 1, dark, tagger, keychain, "-nokeyring");
    }
    return Screenshots::exitStatus();
}
