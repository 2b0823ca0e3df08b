// KavoSafariExtension: the native-messaging host the browser extension talks to. The browser starts it with
// the channel on standard input and output.
#include "SafariExtension/HostSession.h"
#include "SafariExtension/KavoOpener.h"
#include "SafariExtension/SafariExtensionHandler.h"

#include <QtCore/QCoreApplication>

#include <unistd.h>

int main(int argc, char** argv)
{
    // The bus needs an application object; the host never runs its loop but to wait for a started Kavo.
    QCoreApplication application(argc, argv);
    const std::filesystem::path kavo =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Kavo";
    KavoOpener opener(kavo, std::chrono::minutes(2));
    SafariExtensionHandler handler(opener);
    return serveNativeMessages(STDIN_FILENO, STDOUT_FILENO, handler);
}
