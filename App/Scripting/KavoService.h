#pragma once
// The desktop's "send to Kavo": a text chosen in another program (the clipboard's, handed over by
// `Kavo --service`) reaches the controller as a dropped text would.

#include <string>

class AppDelegate;

// Main thread only.
class KavoService {
public:
    explicit KavoService(AppDelegate& delegate) : _delegate(delegate) {}

    // The bus message; no fault is ever answered, an empty text included.
    void openURL(const std::string& text);
    void openServiceURL(const std::string& text);

private:
    AppDelegate& _delegate;
};
