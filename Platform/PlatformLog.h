#pragma once
// The platform layer's one logging category, "kavo.platform".

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kavoPlatform)
