// Shows the web-login window on a real X screen, light and dark, before an address is opened and on a settled
// sign-in page served by a loopback nginx; writes KavoWebView-<state>-<look>.png into the folder given as the
// only argument, for a person to look at.

#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Intake/WebLogin/KavoWebView.h"
#include "support/NginxPeer.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <unistd.h>

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    const Screenshots::ScratchHome scratch;
    // The engine's sandbox cannot start as root; Xvfb has no GPU.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);

    TestSupport::NginxOptions options;
    options.extraConfig = "location = /login.html { add_header Set-Cookie \"sid=1; Path=/\"; }\n";
    TestSupport::NginxPeer nginx(options);
    nginx.putFile("login.html",
                  "<!DOCTYPE html><html><body style='font-family:sans-serif;margin:40px'><h2>Sign in</h2>"
                  "<form><p>User <input name='user'></p><p>Password <input type='password' name='pass'></p>"
                  "<p><button>Sign in</button></p></form></body></html>");

    WebLoginCookies cookies;
    for (bool dark : {false, true}) {
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        KavoWebView window(cookies);
        window.open(QString(), [](std::optional<WebLoginCredentials>) {});
        const QString idle = QStringLiteral("KavoWebView-idle-") + look;
        Screenshots::waitUntilShown(window, idle);
        TestSupport::runLoopFor(std::chrono::milliseconds(300));
        Screenshots::save(Screenshots::grabFromScreen(window), *folder, idle);

        window.urlField()->setText(QString::fromStdString(nginx.httpUrl("/login.html")));
        window.goAction();
        const QString page = QStringLiteral("KavoWebView-page-") + look;
        if (!TestSupport::runLoopUntil([&] { return window.btnComplete()->isEnabled(); }, std::chrono::seconds(60)))
            Screenshots::fail(page, QStringLiteral("the page never settled"));
        TestSupport::runLoopFor(std::chrono::milliseconds(300));
        Screenshots::save(Screenshots::grabFromScreen(window), *folder, page);
    }
    return Screenshots::exitStatus();
}
