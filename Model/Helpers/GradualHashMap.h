#pragma once
// A hash map that grows without a long stop. std::unordered_map rehashes every entry in the insert that fills it
// (tens of milliseconds at a hundred thousand entries, in one pass of the main loop); this one then starts a table
// twice the size and moves the entries into it a few at each later change, so that the old table is empty long
// before the new one fills. Lookups look in both meanwhile. One thread.

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

template <class Key, class Value, class Hash = std::hash<Key>> class GradualHashMap {
public:
    // The value of `key`, null when there is none; valid until the next change.
    const Value* find(const Key& key) const
    {
        if (const auto it = _current.find(key); it != _current.end())
            return &it->second;
        if (const auto it = _old.find(key); it != _old.end())
            return &it->second;
        return nullptr;
    }

    // Enters `key` with `value`, or gives it `value` when it is there.
    void set(const Key& key, Value value)
    {
        moveSome();
        if (const auto it = _current.find(key); it != _current.end()) {
            it->second = std::move(value);
            return;
        }
        _old.erase(key);
        if (_current.size() + 1 > size_t(float(_current.bucket_count()) * _current.max_load_factor()))
            grow();
        _current.emplace(key, std::move(value));
    }

    void erase(const Key& key)
    {
        moveSome();
        if (_current.erase(key) == 0)
            _old.erase(key);
    }

    // Calls `visit(key, value)` once for every entry, in no particular order, and erases those it answers true
    // for. Nothing else may change the map meanwhile.
    template <class Visit> void forEachErasing(Visit visit)
    {
        for (auto* table : {&_current, &_old}) {
            for (auto entry = table->begin(); entry != table->end();) {
                if (visit(entry->first, entry->second))
                    entry = table->erase(entry);
                else
                    ++entry;
            }
        }
    }

    void clear()
    {
        _current.clear();
        _old.clear();
    }

    size_t size() const { return _current.size() + _old.size(); }

private:
    // The old table empties in an eighth of the changes that would fill the new one.
    static constexpr size_t movesPerChange = 8;

    void moveSome()
    {
        for (size_t moved = 0; moved < movesPerChange && !_old.empty(); ++moved) {
            const auto first = _old.begin();
            _current.emplace(first->first, std::move(first->second));
            _old.erase(first);
        }
    }

    void grow()
    {
        // Only a few entries of tables too small to matter can be left here.
        while (!_old.empty())
            moveSome();
        _old = std::move(_current);
        _current = {};
        _current.reserve(2 * _old.size() + 1);
    }

    std::unordered_map<Key, Value, Hash> _current;
    std::unordered_map<Key, Value, Hash> _old;
};
