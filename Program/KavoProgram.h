#pragma once
// What Kavo the program adds to the controller: a QApplication; before the controller, its main window and over it
// its dialogs, its desktop sides and the alert presenter as its prompt (on a platform with a screen); after the
// controller and its intake, the main window's controller over both, which takes the dialogs and ends, with them,
// before both. The main window ends after the controller.

#include "App/Main/KavoMain.h"

ProgramWindows kavoProgramWindows();
