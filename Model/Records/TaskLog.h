#pragma once
// A task's log for this run: its lines in order, their text, and the log window's refresh mark.

#include "Model/Records/KavoLogItem.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TaskLog {
public:
    const std::vector<KavoLogItem>& items() const { return _items; }
    void setItems(std::vector<KavoLogItem> items) { _items = std::move(items); }
    void add(KavoLogItem item) { _items.push_back(std::move(item)); }

    // Every line's text, in order, with nothing between them.
    std::string text() const;
    // Writes the text as UTF-8, atomically; false when it could not.
    bool saveToFile(const std::filesystem::path& path) const;
    // Puts the text on the general pasteboard as plain text (see setPasteboardWriter).
    void saveToPasteboard() const;

    // Yes once the number of lines differs from the number seen at the previous call; stays yes until
    // cleared with setNeedRefresh(false).
    bool needRefresh();
    void setNeedRefresh(bool needRefresh) { _needRefresh = needRefresh; }

    // The window layer hands plain text to the system clipboard; the model knows no clipboard.
    using PasteboardWriter = std::function<void(const std::string& plainText)>;
    static void setPasteboardWriter(PasteboardWriter writer);

private:
    std::vector<KavoLogItem> _items;
    size_t _countSeen = 0;
    bool _needRefresh = false;
};
