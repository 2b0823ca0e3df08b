#pragma once
// The general pasteboard (the desktop's clipboard) as the application reads it. Until one is given it holds
// nothing.

#include <optional>
#include <string>

// Main thread only.
class PasteboardSide {
public:
    virtual ~PasteboardSide() = default;

    // Its URL and its plain text; none when it has none.
    virtual std::optional<std::string> pasteboardUrl() const { return std::nullopt; }
    virtual std::optional<std::string> pasteboardText() const { return std::nullopt; }
};
