#pragma once
// Cookie texts as a request header carries them ("a=1; b=2"): joined from what came with a link, a stored login
// and the browsers, each cookie goes once.

#include <string>
#include <string_view>

namespace CookieText {

// The cookies of `first`, then those of `second` whose names `first` lacks; "; " between, blanks at either end
// of a cookie and empty ones left out.
std::string joined(std::string_view first, std::string_view second = {});

} // namespace CookieText
