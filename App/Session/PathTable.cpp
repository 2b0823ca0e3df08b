/*
 * Copies each new path once into a block and hashes a view onto that copy; lookups hash the
 * caller's text directly and copy nothing.
 */
#include "App/Session/PathTable.h"

#include <algorithm>
#include <cstring>

const PathTable::Holder* PathTable::find(std::string_view path) const
{
    const auto found = _holders.constFind(view(path));
    return found == _holders.cend() ? nullptr : &found.value();
}

std::pair<PathTable::Holder&, bool> PathTable::insert(std::string_view path, Holder holder)
{
    if (const auto found = _holders.find(view(path)); found != _holders.end())
        return {found.value(), false};
    // The key has to view the kept copy, since the caller's text may go. The returned reference
    // lasts only until a later insert makes the hash grow.
    return {_holders.insert(keep(path), holder).value(), true};
}

size_t PathTable::countBeginningWith(std::string_view prefix) const
{
    const QByteArrayView asked = view(prefix);
    size_t count = 0;
    for (auto it = _holders.keyBegin(); it != _holders.keyEnd(); ++it)
        if (it->startsWith(asked))
            ++count;
    return count;
}

QByteArrayView PathTable::keep(std::string_view text)
{
    // Testing for no blocks first covers an empty first path, which would otherwise reach back()
    // on an empty vector. With 65,000 of 65,536 bytes used, a 600-byte path starts a new block.
    if (_blocks.empty() || _blockSize - _blockUsed < text.size()) {
        // A path longer than a block gets one of its own.
        _blockSize = std::max(blockSize, text.size());
        _blocks.push_back(std::make_unique_for_overwrite<char[]>(_blockSize));
        _blockUsed = 0;
    }
    char* at = _blocks.back().get() + _blockUsed;
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    _blockUsed += text.size();
    return {at, qsizetype(text.size())};
}
