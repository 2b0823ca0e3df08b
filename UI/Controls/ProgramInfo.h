#pragma once
// The program's information dictionary (name, versions, help and home page addresses), compiled in from
// resources/Info.plist, and the opening of the web pages it names. Main thread only.

#include "Platform/Value.h"

#include <QtCore/QUrl>

#include <functional>
#include <string_view>

namespace ProgramInfo {

// Read once; empty when the compiled-in file does not parse.
const Platform::Dictionary& infoDictionary();

// The address stored under `key` as a string: none (an empty URL) when missing, not a string, or not an
// absolute URL.
QUrl addressForKey(const Platform::Dictionary& info, std::string_view key);

// Hands the address under `key` to `open` (the desktop's URL handler by default); opens nothing and answers
// false when there is no usable address.
bool openAddressForKey(std::string_view key, const Platform::Dictionary& info = infoDictionary(),
                       const std::function<bool(const QUrl&)>& open = {});

// The Help menu's pages: "KavoHelpURL" and "KavoHomePageURL" of the information dictionary.
bool showHelpAction(const std::function<bool(const QUrl&)>& open = {});
bool homePageAction(const std::function<bool(const QUrl&)>& open = {});

} // namespace ProgramInfo
