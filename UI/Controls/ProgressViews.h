#pragma once
// The thin progress bar of the task rows and the compact window, and the ring that fills clockwise from the
// top.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QLabel;

// A 2-px bar along the bottom edge, never animated, no track.
class KavoProgress : public QWidget {
    Q_OBJECT
public:
    explicit KavoProgress(QWidget* parent = nullptr);

    double minValue() const { return _min; }
    double maxValue() const { return _max; }
    double doubleValue() const { return _value; }
    void setMinValue(double value);
    // A maximum of 0 means 100.
    void setMaxValue(double value);
    // Kept within the minimum and the maximum.
    void setDoubleValue(double value);
    QColor barColor() const { return _barColor; }
    void setBarColor(const QColor& color);

    // trunc((value - min) / (max - min) * width)
    int barWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _min = 0;
    double _max = 100;
    double _value = 0;
    QColor _barColor = QColor(38, 120, 245);
};

// A ring over the "round" image (radius 20; "roundBig", radius 125, with a caption and a count in the big
// variant), filled clockwise from the top over value / maximum of the circle, coloured by task state.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QWidget* parent = nullptr);

    // The colour of "rrggbb" (0 when it is not hexadecimal) at `alpha`.
    static QColor colorWithHexColorString(const QString* hex, qreal alpha);
    // The ring colour for a task state; the finished green only in the compact look.
    static QColor colorForState(int state, bool compact);

    // The stored end angle, in degrees: 90 for 0, down to just above 90 for a full ring.
    double doubleValue() const { return _angle; }
    void setDoubleValue(double value);
    double maxValue() const { return _maxValue; }
    void setMaxValue(double value) { _maxValue = value; }
    QColor progressColor() const { return _progressColor; }
    void setProgressColor(const QColor& color);
    bool compact() const { return _compact; }
    void setCompact(bool compact) { _compact = compact; }
    bool isBig() const { return _isBig; }

    void setColorState(int state);
    // Shows the number in the count and sets the value; repaints later, like any other change.
    void setProgressIntValue(int value);
    // Adds the caption ("AddingTasks") and the count, and turns to the big ring.
    void initBigProgress();
    QLabel* captionLabel() const { return _caption; }
    QLabel* countLabel() const { return _count; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double _angle = 90;
    double _maxValue = 100;
    QColor _progressColor;
    bool _isBig = false;
    bool _compact = false;
    QLabel* _caption = nullptr;
    QLabel* _count = nullptr;
};
