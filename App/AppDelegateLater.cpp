// Seams of work still to come: each does nothing yet.
#include "App/AppDelegate.h"

// -- called by launch, quit and engine set-up --
void AppDelegate::loadBookmarks() {}
void AppDelegate::unLoadBookmarks() {}
