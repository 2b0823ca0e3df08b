#pragma once
// The one way task parameters reach a console line: cookies, passwords and the password inside a URL are
// masked, whatever dictionary they sit in.

#include "Platform/Value.h"

#include <string>

// "{key = value; ...}" with every secret value replaced by "<hidden>".
std::string redactedParams(const Platform::Dictionary& params);
