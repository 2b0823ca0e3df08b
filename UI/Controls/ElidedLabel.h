#pragma once
// A one-line label that never cuts its text mid-word at its edge: a text wider than the label shows with "…" at
// the end, and the whole text comes up as its tool tip. text() stays the whole text. Main thread only.

#include <QtWidgets/QLabel>

class KavoElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit KavoElidedLabel(QWidget* parent = nullptr);

    // What the label draws in its present width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
