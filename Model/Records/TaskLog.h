#pragma once
// A task's log for this run: its newest lines in order, their text, and the log window's refresh mark.
// Only the newest keptLines stay: a link that fails and is retried all session long would otherwise hold
// every line of every run. The log window, the copies and the saved file all show the kept lines.

#include "Model/Records/KavoLogItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TaskLog {
public:
    static constexpr size_t keptLines = 200;

    const std::vector<KavoLogItem>& items() const { return _items; }
    void setItems(std::vector<KavoLogItem> items);
    void add(KavoLogItem item);
    // Puts item in place of the newest line (adds it to an empty log); the window sees a change.
    void replaceLast(KavoLogItem item);

    // Every line's text, in order, with nothing between them.
    std::string text() const;
    // Writes the text as UTF-8, atomically; false when it could not.
    bool saveToFile(const std::filesystem::path& path) const;
    // Puts the text on the general pasteboard as plain text (see setPasteboardWriter).
    void saveToPasteboard() const;

    // Yes once a line was added or the lines were replaced since the previous call (the number of lines
    // stops growing once it reaches keptLines); stays yes until cleared with setNeedRefresh(false).
    bool needRefresh();
    void setNeedRefresh(bool needRefresh) { _needRefresh = needRefresh; }

    // The window layer hands plain text to the system clipboard; the model knows no clipboard.
    using PasteboardWriter = std::function<void(const std::string& plainText)>;
    static void setPasteboardWriter(PasteboardWriter writer);

private:
    std::vector<KavoLogItem> _items;
    uint64_t _changes = 0;
    uint64_t _changesSeen = 0;
    bool _needRefresh = false;
};
