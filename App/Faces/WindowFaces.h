#pragma once
// The faces the windows are given, one per window family, each over the parts of the application that do what the
// family asks. Each forwards to `app`, which must outlive it; the address field's face is the intake itself.

#include "App/Seams/CompanionFace.h"
#include "App/Seams/MainWindowFace.h"
#include "App/Seams/TagPanelFace.h"
#include "App/Seams/TaskListFace.h"

#include <memory>

class AppDelegate;

std::unique_ptr<TaskListFace> taskListFaceOf(AppDelegate& app);
std::unique_ptr<TagPanelFace> tagPanelFaceOf(AppDelegate& app);
std::unique_ptr<MainWindowFace> mainWindowFaceOf(AppDelegate& app);
std::unique_ptr<CompanionFace> companionFaceOf(AppDelegate& app);
