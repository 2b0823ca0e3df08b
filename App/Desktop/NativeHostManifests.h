#pragma once
// The browsers start the extension's host, KavoSafariExtension, only when a manifest of ours in their own folder
// names it: Firefox reads ~/.mozilla/native-messaging-hosts; Chromium and the browsers made from it (Google
// Chrome, Brave, Vivaldi, Edge) read Chromium's format from a folder of their own under $XDG_CONFIG_HOME. Each
// manifest lets only our extension start the host.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class UserDefaults;
}

namespace NativeHostManifests {

inline constexpr std::string_view hostName = "com.tarvex.kavo3";

struct Manifest {
    std::filesystem::path file;
    std::string text;
};

// Every browser's manifest for the host program at `host` (an absolute path), Firefox's first.
std::vector<Manifest> manifests(const std::filesystem::path& home, const std::filesystem::path& configHome,
                                const std::filesystem::path& host, std::string_view geckoId,
                                std::string_view chromiumId);
// Writes each manifest whose file does not hold its text already, atomically; a link in its place is replaced,
// never written through. False when one could not be written, with `error` naming it; the others are written.
bool install(const std::vector<Manifest>& manifests, std::string* error);
// At every launch, before anything is asked: unless "EnabledPlugin" is present and false, the manifests for the
// host beside this program and the extension this build carries. A failure is logged.
void installAtLaunch(const Platform::UserDefaults& defaults);

} // namespace NativeHostManifests
