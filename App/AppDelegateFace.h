#pragma once
// The controller as its windows see it: the face the window files are given in place of the controller and its
// intake.

#include "App/Seams/ControllerFace.h"

#include <memory>

class AppDelegate;
class UrlIntake;

// The face forwards to `controller` and `intake`, which must outlive it.
std::unique_ptr<ControllerFace> faceOf(AppDelegate& controller, UrlIntake& intake);
