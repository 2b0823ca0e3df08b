/*
 * Defines the kavoApp logging category, which Qt's filter rules address as "kavo.app".
 */
#include "App/AppLog.h"

Q_LOGGING_CATEGORY(kavoApp, "kavo.app")
