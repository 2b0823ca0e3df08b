#pragma once
// The controller as its windows see it: the face the window files are given in place of the controller.

#include "App/Seams/ControllerFace.h"

#include <memory>

class AppDelegate;

// The face forwards to `controller`, which must outlive it.
std::unique_ptr<ControllerFace> faceOf(AppDelegate& controller);
