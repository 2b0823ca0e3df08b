#pragma once
// The window shown while a list of URLs becomes downloads: a bar up to the number of URLs, "x of n" and a
// cancel button. Closing it by its title bar cancels too; only `closeWindow` closes it. Main thread only.

#include "UI/Controls/KavoCustomWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

class KavoAddUrlsController : public KavoCustomWindow {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 23;

    explicit KavoAddUrlsController(QWidget* parent = nullptr);

    void setUrlsCount(size_t count);
    void updateProgress(size_t value);
    void closeWindow();

    QPushButton* btnCancel() const { return _btnCancel; }
    QLabel* lblProress() const { return _lblProress; }
    QProgressBar* progress() const { return _progress; }

signals:
    void cancelRequested();
    // Always 0, once `closeWindow` closed it.
    void finished(int code);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* _lblProress;
    QProgressBar* _progress;
    QPushButton* _btnCancel;
    size_t _urlsCount = 0;
    bool _closing = false;
};
