// Shows the About box on a real X screen, light and dark, and writes about-<look>.png into the folder given as
// the only argument, for a person to look at.

#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/ProgramInfo.h"
#include "UI/MainWindow/About/KavoAboutWindowController.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    const Screenshots::ScratchHome scratch;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);

    for (bool dark : {false, true}) {
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        KavoAboutWindowController about(ProgramInfo::infoDictionary());
        about.initUI();
        QWidget& window = *about.window();
        window.show();
        window.raise();
        const QString name = QStringLiteral("about-") + (dark ? "dark" : "light");
        Screenshots::waitUntilShown(window, name);
        TestSupport::runLoopFor(std::chrono::milliseconds(300));
        Screenshots::save(Screenshots::grabFromScreen(window), *folder, name);
    }
    return Screenshots::exitStatus();
}
