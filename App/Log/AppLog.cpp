/*
 * Defines the category function that the logger's macros write through.
 */
#include "App/Log/AppLog.h"

Q_LOGGING_CATEGORY(kavoApp, "kavo.app")
