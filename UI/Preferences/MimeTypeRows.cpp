/*
 * Keeps the MIME rows in memory as dictionaries, with row indexes as the only handle, so removing
 * or sorting changes which row an index names.
 */
#include "UI/Preferences/MimeTypeRows.h"

#include "Platform/PropertyList.h"

#include <algorithm>

using Platform::Dictionary;

namespace {

// Entry i of the list's array `key`, empty when the array is shorter or missing.
std::string entry(const Platform::Value& list, std::string_view key, size_t i)
{
    const Platform::Array* entries = list[key].asArray();
    return entries && i < entries->size() ? (*entries)[i].toString() : std::string();
}

} // namespace

std::filesystem::path MimeTypeRows::defaultsFile()
{
    return ":/MimeTypes.plist";
}

void MimeTypeRows::restoreDefaults(const std::filesystem::path& file)
{
    // Cleared before reading, so a failed read can't leave old rows behind.
    _rows.clear();
    const std::optional<Platform::Value> list = Platform::readPropertyList(file);
    if (!list || !list->isDictionary())
        return;
    const Platform::Array* mimes = (*list)["mime"].asArray();
    // "mime" alone sets the number of rows: with three types and two descriptions, the third row
    // gets an empty description.
    for (size_t i = 0; mimes && i < mimes->size(); ++i)
        _rows.push_back(Dictionary{{"mime", (*mimes)[i].toString()},
                                   {"extensions", entry(*list, "extensions", i)},
                                   {"descriptions", entry(*list, "descriptions", i)},
                                   {"Enabled", true}});
}

bool MimeTypeRows::add(const std::string& mime, const std::string& descriptions, const std::string& extensions)
{
    if (mime.empty() || descriptions.empty() || extensions.empty())
        return false;
    _rows.push_back(
        Dictionary{{"mime", mime}, {"extensions", extensions}, {"descriptions", descriptions}, {"Enabled", true}});
    return true;
}

void MimeTypeRows::remove(std::vector<int> indexes)
{
    // From the last, so that the earlier indexes still name their rows.
    std::sort(indexes.begin(), indexes.end());
    // A repeated index would remove a neighbour as well. For {3, 1, 3} the list becomes {1, 3},
    // and row 3 goes before row 1.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        if (*index >= 0 && size_t(*index) < _rows.size())
            _rows.erase(_rows.begin() + *index);
}

void MimeTypeRows::toggle(int index)
{
    if (index < 0 || size_t(index) >= _rows.size())
        return;
    // A reference into the row, so the assignment below changes it in place.
    Platform::Value& enabled = _rows[size_t(index)]["Enabled"];
    enabled = !enabled.toBool();
}

void MimeTypeRows::sortBy(std::string_view key, bool ascending)
{
    // The stable sort keeps rows with equal text in their previous order, so sorting by one key
    // and then another leaves ties ordered by the first.
    std::stable_sort(_rows.begin(), _rows.end(), [&](const Dictionary& a, const Dictionary& b) {
        const std::string left = Platform::lookup(a, key).toString();
        const std::string right = Platform::lookup(b, key).toString();
        // Descending swaps the operands instead of negating the result: equal texts must compare
        // false both ways, as the sort requires.
        return ascending ? left < right : right < left;
    });
}
