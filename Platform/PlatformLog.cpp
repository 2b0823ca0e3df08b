/*
 * Gives the logging category declared in the header its one definition.
 */
#include "Platform/PlatformLog.h"

Q_LOGGING_CATEGORY(kavoPlatform, "kavo.platform")
