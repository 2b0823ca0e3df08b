#pragma once
// The desktop's "send to Kavo": a text chosen in another program (the clipboard's, handed over by
// `Kavo --service`) reaches the controller as a dropped text would. Also the launch's note of where the program
// was loaded, which makes addresses in a crash report readable.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

// Main thread only.
class KavoService {
public:
    // `delegateOpen` is the controller's openServiceURL.
    explicit KavoService(std::function<void(const std::string&)> delegateOpen) : _delegateOpen(std::move(delegateOpen))
    {
    }

    // The bus message; no fault is ever answered, an empty text included.
    void openURL(const std::string& text);
    void openServiceURL(const std::string& text);

    // Logs "<identifier> : load address (0x...)" with the address at which the executable's ELF header is
    // mapped in this process, symbolic links resolved; 0 when it is not loaded. Answers the address.
    static std::uintptr_t dumpLoadAddresses(const std::string& identifier,
                                            const std::filesystem::path& executable = "/proc/self/exe");

private:
    std::function<void(const std::string&)> _delegateOpen;
};
