#pragma once
// The general pasteboard on the desktop's clipboard. Main thread only.

#include "App/Seams/PasteboardSide.h"

class ClipboardPasteboard : public PasteboardSide {
public:
    // The clipboard's first URL; none when it holds none.
    std::optional<std::string> pasteboardUrl() const override;
    // The clipboard's plain text; none when it holds none.
    std::optional<std::string> pasteboardText() const override;
};
