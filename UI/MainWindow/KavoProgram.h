#pragma once
// What Kavo the program adds to the controller: a QApplication, the main window's controller as its windows
// side and the alert presenter as its prompt.

#include "App/KavoMain.h"

ProgramWindows kavoProgramWindows();
