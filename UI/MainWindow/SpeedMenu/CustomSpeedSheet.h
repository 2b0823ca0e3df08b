#pragma once
// The small dialog that asks for a custom speed limit in kilobytes per second. Main thread only.

#include <QtWidgets/QDialog>

#include <cstdint>

class QSpinBox;

class CustomSpeedSheet : public QDialog {
    Q_OBJECT
public:
    enum Type { download = 0, upload = 1 };
    static constexpr int minimumValue = 1;
    static constexpr int maximumValue = 10'000'000;
    // The custom value while none is stored.
    static constexpr int64_t defaultValue = 150;

    CustomSpeedSheet(Type type, QWidget* parent = nullptr);

    QSpinBox* spinBox() const { return _value; }

    // Runs the dialog over `parent`, starting at the stored custom value (150 when unset); the chosen value,
    // 0 when cancelled.
    static int64_t chooseCustomSpeedForType(Type type, QWidget* parent = nullptr);
    // The stored custom value of the type, 150 when missing or 0.
    static int64_t storedCustomSpeed(Type type);

private:
    QSpinBox* _value;
};
