#pragma once
// The base of every widget test: a QApplication on the offscreen platform (made once per program, in a scratch
// home with its own XDG folders and user-defaults file), the light look, and fakes for alerts and file dialogs.

#include "support/ui/FakeAlertPresenter.h"
#include "support/ui/FakeFileDialogs.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <filesystem>
#include <functional>

class QWidget;

namespace UiTest {

// Made at the first call; the scratch home lives as long as the program.
QApplication& application();
std::filesystem::path home();

// Installs our light or dark palette.
void setDark(bool dark);

// Shows the window, asks for activation and waits (bounded) until it is the active window.
bool showActive(QWidget* window);

// Runs the event loop until `done` answers true or `limitMs` pass; answers done().
bool waitUntil(const std::function<bool()>& done, int limitMs = 2000);

// The widget as it paints itself, one image pixel per logical pixel, transparent where it paints nothing.
QImage grab(QWidget* widget);

// Whether the pixel lies within `tolerance` of `expected` in each channel, alpha included.
::testing::AssertionResult pixelNear(const QImage& image, int x, int y, const QColor& expected, int tolerance = 2);

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeAlertPresenter alerts;
    FakeFileDialogs fileDialogs;
};

} // namespace UiTest
