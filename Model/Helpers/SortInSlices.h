#pragma once
// A sort of many elements that goes on a slice at a time, so that no pass of the main loop sorts a whole store's
// worth at once: runs of a few thousand elements are sorted one at a time, then merged pairwise, a level at a
// time. One run or one merge between clock reads; a merge keeps the order its two runs had for equal elements.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <class T, class Less> class SortInSlices {
public:
    static constexpr size_t defaultRun = 8192;

    // `items` is sorted in place; it stays as it is between the slices (no element added or taken).
    SortInSlices(std::vector<T>& items, Less less, size_t run = defaultRun)
        : _items(items), _less(std::move(less)), _run(std::max<size_t>(run, 1))
    {
    }

    // Sorts on until in order, or past the deadline after one run or merge at least; true once in order.
    bool sortSome(std::chrono::steady_clock::time_point deadline)
    {
        const size_t count = _items.size();
        const auto at = [&](size_t i) { return _items.begin() + std::ptrdiff_t(std::min(i, count)); };
        size_t done = 0;
        const auto outOfTime = [&] { return done++ > 0 && std::chrono::steady_clock::now() >= deadline; };
        for (; _width == 0 && _next < count; _next += _run) {
            if (outOfTime())
                return false;
            std::sort(at(_next), at(_next + _run), _less);
        }
        if (_width == 0) {
            _width = _run;
            _next = 0;
            // Room only: the merges fill it in order, a slice at a time. Made whole at once, a hundred thousand
            // elements would be constructed in one pass.
            _merged.reserve(count);
        }
        while (_width < count) {
            for (; _next < count; _next += 2 * _width) {
                if (outOfTime())
                    return false;
                std::merge(std::make_move_iterator(at(_next)), std::make_move_iterator(at(_next + _width)),
                           std::make_move_iterator(at(_next + _width)), std::make_move_iterator(at(_next + 2 * _width)),
                           std::back_inserter(_merged), _less);
            }
            _items.swap(_merged);
            // The elements moved from, which the next level's merges replace.
            _merged.clear();
            _width *= 2;
            _next = 0;
        }
        _merged = {};
        return true;
    }

private:
    std::vector<T>& _items;
    Less _less;
    const size_t _run;
    // The runs of this many elements are each in order (none yet while 0); the next run or merge begins at _next.
    size_t _width = 0;
    size_t _next = 0;
    // Where a level's merges go.
    std::vector<T> _merged;
};
