#include "UI/Preferences/PreferencesEvents.h"

#include <QtCore/QMetaMethod>

void PreferencesEvents::relayTo(PreferencesEvents& receiver) const
{
    // The signals declared here, whatever the class of either end.
    const QMetaObject& events = staticMetaObject;
    for (int i = events.methodOffset(); i < events.methodCount(); ++i) {
        const QMetaMethod signal = events.method(i);
        if (signal.methodType() == QMetaMethod::Signal)
            connect(this, signal, &receiver, signal);
    }
}
