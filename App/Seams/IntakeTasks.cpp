/*
 * Holds only the destructor; the operations are pure virtual, left to the implementing class.
 */
#include "App/Seams/IntakeTasks.h"

IntakeTasks::~IntakeTasks() = default;
