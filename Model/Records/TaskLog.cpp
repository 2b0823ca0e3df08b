/*
 * Keeps a bounded list of log lines and counts its changes. Adding, replacing the last line and
 * setting the whole list each raise the count, which needRefresh compares with the one it last
 * saw. Saving to a file and to the pasteboard both build the full text first.
 */
#include "Model/Records/TaskLog.h"

#include "Platform/AtomicFile.h"

#include <algorithm>

namespace {

TaskLog::PasteboardWriter& pasteboardWriter()
{
    static TaskLog::PasteboardWriter writer;
    return writer;
}

} // namespace

void TaskLog::setItems(std::vector<KavoLogItem> items)
{
    // The newest lines are at the end: of 250 items the first 50 go.
    if (items.size() > keptLines)
        items.erase(items.begin(), items.end() - keptLines);
    _items = std::move(items);
    ++_changes;
}

void TaskLog::add(KavoLogItem item)
{
    // Dropping the oldest moves at most keptLines items: bounded per line.
    if (_items.size() >= keptLines)
        _items.erase(_items.begin(), _items.end() - (keptLines - 1));
    // Grown by doubling, a full log would hold room for half as many lines again that it never uses.
    if (_items.size() == _items.capacity())
        _items.reserve(std::min(keptLines, std::max<size_t>(4, 2 * _items.capacity())));
    _items.push_back(std::move(item));
    ++_changes;
}

void TaskLog::replaceLast(KavoLogItem item)
{
    if (_items.empty()) {
        add(std::move(item));
        return;
    }
    _items.back() = std::move(item);
    ++_changes;
}

std::string TaskLog::text() const
{
    std::string text;
    for (const KavoLogItem& item : _items)
        text += item.textLine();
    return text;
}

bool TaskLog::saveToFile(const std::filesystem::path& path) const
{
    return Platform::writeFileAtomically(path, text());
}

void TaskLog::saveToPasteboard() const
{
    if (const PasteboardWriter& writer = pasteboardWriter())
        writer(text());
}

bool TaskLog::needRefresh()
{
    // Clearing the mark leaves the seen count alone, so a line added after this call still shows
    // at the next one.
    if (_changes != _changesSeen) {
        _needRefresh = true;
        _changesSeen = _changes;
    }
    return _needRefresh;
}

void TaskLog::setPasteboardWriter(PasteboardWriter writer)
{
    pasteboardWriter() = std::move(writer);
}
