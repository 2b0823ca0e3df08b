#pragma once
// The model's one logging category, "kavo.model".

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kavoModel)
