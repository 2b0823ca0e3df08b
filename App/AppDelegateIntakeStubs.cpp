// Stand-ins for members of the engine-event section until it is built.
#include "App/AppDelegate.h"

#include "Model/Store/KavoTasker.h"
#include "Platform/NotificationCenter.h"

void AppDelegate::installEventPump() {}
void AppDelegate::addObservers()
{
    addIntakeObservers();
}

void AppDelegate::removeObservers()
{
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void AppDelegate::SaveTasks()
{
    if (_tasker)
        _tasker->save();
}

void AppDelegate::initMsgDict() {}
