#pragma once
// What the preferences window tells the application. The window and its controller are made at each opening;
// the window side lives as long as the program, so the program connects to the side once and each window's
// events are relayed to it. Main thread only.

#include "Model/Records/RVTag.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <cstdint>
#include <string>

class PreferencesEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Every signal below also reaches `receiver`'s, for as long as this object lives.
    void relayTo(PreferencesEvents& receiver) const;

signals:
    // The window closed and stored its settings (the controller's preferencesEditingComplite).
    void endAction();
    // The settings changed since the window opened, for the usage statistics.
    void quenloSendSettings(const Platform::Dictionary& changed);
    // The schedule helper's login item on or off (ScheduleHelperProgram::enableHelperStatic).
    void enableHelper(bool on);
    // A tag made by hand, with where it was made ("Preferences").
    void quenloSendAddedNewTag(const std::string& sender);
    // A usage event with a number ("DeleteTags" with how many tags went).
    void quenloSendEventWithNumberValue(const std::string& name, int64_t number);
    // The tag joins the media-library tags.
    void addMusicTag(const RVTag::Ptr& tag);
    // The tag leaves the media-library tags.
    void removeMusicTag(const RVTag& tag);
    // The tags were changed and saved in the window: the application reads them again.
    void tagsChanged();
    // The agent switch, for the usage statistics.
    void quenloSendAgentState(bool on);
    // The agent switched on: it starts without an argument.
    void runAgent();
    // A name for the companion programs on the bus.
    void postDistributed(const std::string& name);
    // The plug-in switch, which the agent carries out (the controller's sendNotificationToPluginHelper).
    void sendNotificationToPluginHelper(bool enable);
    // A page to open with the desktop's handler (the extensions' page, help).
    void openURL(const std::string& url);
    // A login added in the password manager: (manual, count, type).
    void sendAddPassEvent(int64_t manual, int64_t count, int64_t type);
    // The schedule was stored: the week grid's week, or absent when the scheduler was switched.
    void scheduleSettingsChanged(const Platform::Value& week);
};
