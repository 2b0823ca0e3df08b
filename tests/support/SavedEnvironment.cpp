/*
 * Copies the listed variables' values at construction and writes them back at destruction, keeping
 * a variable that was unset apart from one set to empty text.
 */
#include "support/SavedEnvironment.h"

#include <cstdlib>

namespace TestSupport {

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // Copied at once, since a later setenv may invalidate getenv's pointer.
        const char* value = std::getenv(name);
        _saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
}

SavedEnvironment::~SavedEnvironment()
{
    for (const auto& [name, value] : _saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

} // namespace TestSupport
