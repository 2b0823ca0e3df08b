#pragma once
// What the controller asks of the URL-list dialog. Until it exists every list is cancelled.

#include "Platform/Value.h"

#include <optional>
#include <string>

// Main thread only.
class UrlListSide {
public:
    virtual ~UrlListSide() = default;

    // The URL-list dialog, run modally over the entries: the entries with the user's ticks ("url", "Valid")
    // and its referrer, or none when the user cancelled.
    struct UrlListChoice {
        Platform::Array validUrlList;
        std::string referrer;
    };
    // The entries are the dialog's to keep: a long list moves in rather than being copied.
    virtual std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string& referrer)
    {
        (void)entries, (void)referrer;
        return std::nullopt;
    }
};
