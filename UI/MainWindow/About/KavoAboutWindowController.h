#pragma once
// The About box: the program's icon, name, version and copyright on a white panel. The texts come from the
// information dictionary and the strings table and are filled anew by initUI before each showing; the window is
// made once and kept. Escape and the close button close it. Main thread only.

#include "Platform/Value.h"

#include <QtCore/QObject>

#include <memory>

class QLabel;
class QWidget;
class RVCustomView;

class KavoAboutWindowController : public QObject {
    Q_OBJECT
public:
    explicit KavoAboutWindowController(Platform::Dictionary info);
    ~KavoAboutWindowController() override;

    QWidget* window() const { return _window.get(); }
    QLabel* lblVersion() const { return _lblVersion; }
    QLabel* lblCopyright() const { return _lblCopyright; }
    QLabel* lblKavo() const { return _lblKavo; }

    // "AboutVersion" with the short version then the build; "copyright"; the program's name.
    void initUI();
    void cancel();

private:
    Platform::Dictionary _info;
    std::unique_ptr<QWidget> _window;
    RVCustomView* _mainView = nullptr;
    QLabel* _imgKavo = nullptr;
    QLabel* _lblKavo = nullptr;
    QLabel* _lblVersion = nullptr;
    QLabel* _lblCopyright = nullptr;
};
