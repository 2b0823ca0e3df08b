#pragma once
// The log category of the windows and controls.

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kavoUi)
