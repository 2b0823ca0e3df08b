#pragma once
// One thing handed to the intake by any route: a text as it came (a URL, an extension URL, the wake-up), a link,
// or a list, with its sender and what came with it (referrer, cookies, a login, options) in `params`. `route`
// says where it goes once the intake has admitted it.

#include "Platform/Value.h"

#include <string>
#include <utility>

struct Arrival {
    enum class Route {
        Text, // a text handed over whole: the desktop, the bus, the command line
        Link, // one link for the dialog, or a silent add
        ConfirmedAdd, // the dialog's or the quick add's parameters: known links only after a question
        SilentAdd, // parameters to add without a window
        List, // links for the list dialog
        Batch, // chosen links to add in the background
    };
    Arrival(Route route, Platform::Dictionary params, std::string text = {})
        : route(route), params(std::move(params)), text(std::move(text))
    {
    }
    Route route;
    Platform::Dictionary params;
    std::string text; // Text only
};
