#pragma once
// Text comparisons of the rule and search language: case- and diacritic-insensitive tests and the
// "*"/"?" wildcard match.

#include <string>
#include <string_view>

namespace TextMatching {

// The text with accents stripped (decomposed, combining marks dropped) and case folded, so that
// "Café" and "CAFE" compare equal. UTF-8 in and out.
std::string foldCaseAndDiacritics(std::string_view text);

// Whether the whole text matches the pattern, where "*" stands for any run of characters and "?" for
// one character; every other character, quotes and backslashes too, stands for itself. Case- and
// diacritic-insensitive. Runs in time proportional to the product of the two lengths at worst.
bool likeMatch(std::string_view text, std::string_view pattern);

} // namespace TextMatching
