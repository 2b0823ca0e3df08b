#pragma once
// The controller's one logging category, "kavo.app".

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kavoApp)
