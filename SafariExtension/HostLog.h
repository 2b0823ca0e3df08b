#pragma once
// The host's log: standard error, one line per call. Standard output is the browser's channel and takes
// nothing else.

#include <string_view>

void hostLog(std::string_view line);
