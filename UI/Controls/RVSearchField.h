#pragma once
// The main window's search field. Its cancel button does not clear the field: a press on it asks the
// controller to hide the search (notification HideFilterControl) and starts no editing.

#include <QtWidgets/QLineEdit>

#include <string_view>

class QToolButton;

inline constexpr std::string_view HideFilterControl = "HideFilterControl";

class RVSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit RVSearchField(QWidget* parent = nullptr);

    // The cancel button stays shown whether or not the field holds text.
    bool isCancelButtonFixed() const { return true; }
    QRect cancelButtonRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* _cancelButton;
};
