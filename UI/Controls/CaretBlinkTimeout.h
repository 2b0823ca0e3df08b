#pragma once
// The text caret stops blinking once the user has left the keyboard and mouse alone for a while, and blinks again
// at the next key or click, as desktops do: a caret blinking in a field nobody types in woke the program twice a
// second for nothing. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>

class QApplication;

class CaretBlinkTimeout : public QObject {
public:
    static constexpr std::chrono::seconds standardTimeout{10};

    // Watches the application's input; lives as long as the application.
    static void install(QApplication& application);

    CaretBlinkTimeout(QApplication& application, std::chrono::milliseconds timeout);
    bool isBlinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopBlinking();

    // The desktop's blink period, given back at each input.
    int _flashTime;
    QTimer _idle;
};
