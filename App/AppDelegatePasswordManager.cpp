#include "App/AppDelegate.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/WindowSide.h"

void AppDelegate::closePasswordManagerWindow()
{
    credentials().releasePasswordManager();
    windows().showMainWindow();
}
