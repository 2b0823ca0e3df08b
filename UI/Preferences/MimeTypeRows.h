#pragma once
// The Browsers pane's caught MIME types: rows {"mime", "extensions", "descriptions", "Enabled"} that live only
// while the pane does; nothing stores them. The defaults list holds three arrays of equal length, "mime",
// "extensions" and "descriptions", entry i of each making row i.

#include "Platform/Value.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class MimeTypeRows {
public:
    // The list compiled into the program.
    static std::filesystem::path defaultsFile();

    const std::vector<Platform::Dictionary>& rows() const { return _rows; }

    // Replaces the rows by one per "mime" entry of the list, all enabled; an unreadable list leaves none.
    void restoreDefaults(const std::filesystem::path& file = defaultsFile());
    // Appends an enabled row; nothing and false unless all three texts hold something.
    bool add(const std::string& mime, const std::string& descriptions, const std::string& extensions);
    // Removes the rows at these indexes; indexes past the end are ignored.
    void remove(std::vector<int> indexes);
    // Inverts the row's "Enabled"; nothing for an index past the end.
    void toggle(int index);
    // Orders the rows by the text under `key`.
    void sortBy(std::string_view key, bool ascending);

private:
    std::vector<Platform::Dictionary> _rows;
};
