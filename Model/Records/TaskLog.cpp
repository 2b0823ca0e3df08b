#include "Model/Records/TaskLog.h"

#include "Platform/AtomicFile.h"

namespace {

TaskLog::PasteboardWriter& pasteboardWriter()
{
    static TaskLog::PasteboardWriter writer;
    return writer;
}

} // namespace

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
    if (_items.size() != _countSeen) {
        _needRefresh = true;
        _countSeen = _items.size();
    }
    return _needRefresh;
}

void TaskLog::setPasteboardWriter(PasteboardWriter writer)
{
    pasteboardWriter() = std::move(writer);
}
