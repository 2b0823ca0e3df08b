#pragma once
// Puts a top-level window in the middle of the primary screen's free area, keeping its size. Main thread only.

class QWidget;

void centerWindow(QWidget* window);
