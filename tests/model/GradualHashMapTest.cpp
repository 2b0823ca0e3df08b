// The gradual hash map answers as std::unordered_map does, whatever the changes while its entries move between its
// tables: every key found with its last value, none that was erased, the same size; a visit of every entry sees
// each once and erases those it is asked to.
#include "Model/Helpers/GradualHashMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

namespace {

struct Workload {
    const char* what;
    size_t changes;
    // Of each 100 changes, how many erase and how many give a key already there a new value; the rest enter keys.
    int erases;
    int reassignments;
    // Clears both maps once at this change (0: never), amid a growth when it falls there.
    size_t clearAt;
    // Every this many changes (0: never), one visit of every entry erases a seventh of them.
    size_t sweepEvery = 0;
};

TEST(GradualHashMap, AnswersAsAnUnorderedMapThroughEveryGrowth)
{
    const Workload workloads[] = {
        {"keys entered only", 60000, 0, 0, 0},
        {"entered, erased and given new values", 60000, 30, 20, 0},
        {"mostly erased: the tables shrink to nothing and grow again", 60000, 55, 5, 0},
        {"cleared amid a growth, then filled again", 60000, 10, 10, 33000},
        {"a seventh erased by a visit every 700 changes, amid growths", 60000, 10, 10, 0, 700},
    };
    for (const Workload& workload : workloads) {
        SCOPED_TRACE(workload.what);
        GradualHashMap<int, std::string> map;
        std::unordered_map<int, std::string> reference;
        std::mt19937 random(42);
        int nextKey = 0;
        const auto someKey = [&] { return nextKey == 0 ? 0 : int(random() % unsigned(nextKey)); };
        const auto same = [&] {
            if (map.size() != reference.size())
                return false;
            for (const auto& [key, value] : reference) {
                const std::string* found = map.find(key);
                if (!found || *found != value)
                    return false;
            }
            return true;
        };
        for (size_t change = 1; change <= workload.changes; ++change) {
            const int roll = int(random() % 100);
            int key;
            if (roll < workload.erases) {
                key = someKey();
                map.erase(key);
                reference.erase(key);
            } else {
                key = roll < workload.erases + workload.reassignments ? someKey() : nextKey++;
                const std::string value = std::to_string(key) + "@" + std::to_string(change);
                map.set(key, value);
                reference[key] = value;
            }
            const auto expected = reference.find(key);
            const std::string* found = map.find(key);
            ASSERT_EQ(found != nullptr, expected != reference.end()) << "key " << key << " at change " << change;
            if (found) {
                ASSERT_EQ(*found, expected->second) << "key " << key << " at change " << change;
            }
            if (workload.sweepEvery && change % workload.sweepEvery == 0) {
                std::unordered_map<int, int> visits;
                map.forEachErasing([&](int visited, const std::string& value) {
                    ++visits[visited];
                    const auto expected = reference.find(visited);
                    EXPECT_TRUE(expected != reference.end() && expected->second == value) << "key " << visited;
                    return visited % 7 == int(change % 7);
                });
                ASSERT_EQ(visits.size(), reference.size()) << "at change " << change;
                for (const auto& [visited, times] : visits)
                    ASSERT_EQ(times, 1) << "key " << visited << " visited twice at change " << change;
                std::erase_if(reference, [&](const auto& entry) { return entry.first % 7 == int(change % 7); });
            }
            if (change == workload.clearAt) {
                map.clear();
                reference.clear();
            }
            if (change % 5000 == 0) {
                ASSERT_TRUE(same()) << "at change " << change;
            }
        }
        EXPECT_TRUE(same());
        EXPECT_EQ(map.find(nextKey), nullptr) << "a key never entered";
    }
}

} // namespace
