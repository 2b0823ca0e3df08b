#include "UI/Controls/UiLog.h"

Q_LOGGING_CATEGORY(kavoUi, "kavo.ui")
