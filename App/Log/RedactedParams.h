#pragma once
// The one way task parameters reach a console line: cookies and passwords are masked and every text is shown as
// a URL is (shownUrl), whatever dictionary they sit in.

#include "Platform/Value.h"

#include <string>

// "{key = value; ...}" with every secret value replaced by "<hidden>"; of a long list only its first entries.
std::string redactedParams(const Platform::Dictionary& params);
