#pragma once
// The new-download dialog's address rules, widget-free: the URL as entered, the file name it proposes, the name
// to save under, and the verdict on confirm.

#include <QtCore/QString>

#include <optional>
#include <string>
#include <string_view>

namespace NewTaskAddress {

// The URL field's text trimmed, "http://" in front when it names no scheme; "" when it does not parse at all. A
// "host:port[/...]" text is a host, not a scheme.
std::string getUrl(std::string_view text);

// The URL for reading: escapes of blanks and of non-ASCII text decoded, those of delimiters and of "%" kept, so
// that the text, edited and read again, is still the same address.
QString readable(std::string_view url);

// The last component of the URL's path, unescaped; "index.html" when the path is empty or ends in "/".
std::string getFileNameFromUrl(std::string_view url);

struct RenameInput {
    std::string entered; // the rename field
    bool editing = false;
    std::string editedFileName; // the edited task's target file name ("" none)
    std::string proposedFileName; // getFileNameFromUrl of the entered URL
};
// One trimmed file name without folders; none for an empty field or a name made of dots and slashes only.
std::optional<std::string> getRename(const RenameInput& input);

enum class Verdict { accepted, invalidUrl, invalidScheme };
struct Check {
    Verdict verdict = Verdict::accepted;
    // With invalidScheme: the URL as alerts show it (shownUrl: without its login), between double quotes; "" when it
    // has no scheme.
    std::string quotedUrl;
};
// The URL (getUrl's answer) on confirm: http, https and ftp with a host pass.
Check checkInputData(std::string_view url);

} // namespace NewTaskAddress
