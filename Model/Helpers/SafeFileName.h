#pragma once
// The one gate for file names that come from outside (servers, URLs, browser extensions, packages).

#include <optional>
#include <string>
#include <string_view>

// Longest name SafeFileName gives, in bytes: the package "<name>.kavo" and a numbered "<stem>.1.<ext>"
// still fit in the 255 bytes Linux file systems take.
inline constexpr size_t safeFileNameMaxBytes = 250;

// Decodes percent escapes once (a text that does not decode stays as it is), keeps the last path
// component ("/" and "\" both separate), turns control characters (NUL included) and bytes that are
// not UTF-8 into "_", drops invisible format characters (such as the right-to-left override that makes
// "x\u202Efdp.exe" show as "xexe.pdf"), trims blanks at both ends and dots at the end, and cuts the name
// to safeFileNameMaxBytes at a character boundary, keeping its extension. A name ending in the package
// suffix ".kavo" (any case) ends in "_kavo" instead. No value when nothing usable is left ("", ".", "..",
// "dir/").
std::optional<std::string> SafeFileName(std::string_view name);

// The k-th other name for a file: "movie.mp4" -> "movie.k.mp4", "README" -> "README.k". The stem is cut
// at a character boundary so that the number fits within safeFileNameMaxBytes.
std::string NumberedFileName(std::string_view name, int k);
