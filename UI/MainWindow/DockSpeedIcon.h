#pragma once
// The application icon with the current download (and upload) speed drawn over it. A speed that falls to 0
// stays on the icon one more second; at 0 both ways the plain icon comes back. The icon is redrawn only when
// what it shows changes. Main thread only.

#include <QtGui/QImage>

#include <cstdint>
#include <functional>

class DockSpeedIcon {
public:
    static constexpr int tileSize = 128;

    // `setApplicationIconImage` puts the image on the windows and the tray.
    explicit DockSpeedIcon(std::function<void(const QImage&)> setApplicationIconImage);

    void iconUpdateWithDownloadSpeed(int64_t download, int64_t upload);
    // The icon shows no speed, and a speed of 0 leaves it as it is.
    bool showsPlainIcon() const { return _old_full_speed == -1; }

private:
    // Null when the base icon has no size.
    static QImage drawIcon(int64_t download, int64_t upload);

    std::function<void(const QImage&)> _setApplicationIconImage;
    // What the icon shows; -1 for the plain icon.
    int64_t _old_full_speed = 0;
    int64_t _old_full_upspeed = 0;
};
