/*
 * Releases the password manager first, then brings back the main window.
 */
#include "App/AppDelegate.h"
#include "App/Seams/CredentialSide.h"

void AppDelegate::closePasswordManagerWindow()
{
    credentials().releasePasswordManager();
    showMainWindow();
}
