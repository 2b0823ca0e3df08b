#pragma once
// Environment variables a test may change, given back as they were when it ends: set to their old values, or
// unset. A later test of the same process then finds what it would find in a process of its own.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names);
    ~SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

} // namespace TestSupport
