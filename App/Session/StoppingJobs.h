#pragma once
// The jobs asked to stop whose engine has not answered yet, in the order they were asked. A Stop all over a hundred
// thousand queued jobs asks each, and the engine answers each: every step here takes constant time. Main thread
// only.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class StoppingJobs {
public:
    // A job asked again keeps its first place.
    void add(uint32_t uid);
    void remove(uint32_t uid);
    void clear();
    bool contains(uint32_t uid) const { return _places.contains(uid); }
    std::vector<uint32_t> uids() const;

private:
    std::list<uint32_t> _order;
    std::unordered_map<uint32_t, std::list<uint32_t>::iterator> _places;
};
