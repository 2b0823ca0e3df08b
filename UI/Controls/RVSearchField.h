#pragma once
// The main window's search field. Its cancel button does not clear the field: a press on it asks for the search
// to be hidden (cancelPressed) and starts no editing.

#include <QtWidgets/QLineEdit>

class QToolButton;

class RVSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit RVSearchField(QWidget* parent = nullptr);

    // The cancel button stays shown whether or not the field holds text.
    bool isCancelButtonFixed() const { return true; }
    QRect cancelButtonRect() const;

signals:
    void cancelPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* _cancelButton;
};
