#pragma once
// What Kavo the program adds to the controller: a QApplication, the main window's controller as its windows
// side and the alert presenter as its prompt (on a platform with a screen).

#include "App/Main/KavoMain.h"

ProgramWindows kavoProgramWindows();
