#pragma once
// The host's log: standard error, one line per call. Standard output is the browser's channel and takes
// nothing else. Pages choose much of what is logged, so a control character never reaches the log as it is:
// a line break in a page's text cannot forge a line of its own.

#include <string>
#include <string_view>

void hostLog(std::string_view line);

// The line as logged: each character that breaks a log line written as \xNN (the controls) or \uNNNN (the line
// and paragraph separators).
std::string escapedForLog(std::string_view line);
