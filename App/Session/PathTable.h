#pragma once
// Paths a folder listing asks about (whether a task downloads to one, how many lie below a folder), each with the
// task that holds it. The texts lie one after the other in blocks that never move, found through a hash table: a
// hundred thousand paths take a few hundred allocations instead of two each, and letting them go leaves the
// allocator no hundred thousand small blocks to merge in one pass. Main thread only.

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class PathTable {
public:
    struct Holder {
        uint32_t uid = 0;
        // The task came from a folder listing.
        bool fromListing = false;
    };

    // The holder of the path, none when none holds it.
    const Holder* find(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != nullptr; }
    // The path's holder, and whether it is new: a path held already keeps its holder.
    std::pair<Holder&, bool> insert(std::string_view path, Holder holder);
    void insert(std::string_view path) { insert(path, Holder()); }
    // How many paths begin with `prefix`: a walk through every path.
    size_t countBeginningWith(std::string_view prefix) const;

private:
    static QByteArrayView view(std::string_view text) { return {text.data(), qsizetype(text.size())}; }
    // A copy of the text that stays where it is while the table lives.
    QByteArrayView keep(std::string_view text);

    static constexpr size_t blockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> _blocks;
    size_t _blockUsed = 0;
    size_t _blockSize = 0;
    QHash<QByteArrayView, Holder> _holders;
};
