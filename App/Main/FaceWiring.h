#pragma once
// The windows' faces over the application's parts, which must outlive them.

#include "App/Faces/WindowFaces.h"

class AppDelegate;

std::unique_ptr<TaskListFace> taskListFaceOf(AppDelegate& app);
std::unique_ptr<TagPanelFace> tagPanelFaceOf(AppDelegate& app);
std::unique_ptr<MainWindowFace> mainWindowFaceOf(AppDelegate& app);
std::unique_ptr<CompanionFace> companionFaceOf(AppDelegate& app);
