#pragma once
// Hands an extension URL to Kavo. The host's handler opens through this; tests give a recorder.

#include <string>

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False, with `why`, when Kavo could not be reached or started.
    virtual bool open(const std::string& url, std::string& why) = 0;
};
