/*
 * Holds the one definition that uses of kavoModel in the model's sources link to.
 */
#include "Model/ModelLog.h"

Q_LOGGING_CATEGORY(kavoModel, "kavo.model")
