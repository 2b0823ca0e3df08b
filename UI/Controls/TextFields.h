#pragma once
// The text fields of the windows: the task row's field that keeps the focus on a too-large number, the
// digits-only field, the main window's URL field, the field with room for a button, and the input rules
// of the preferences.

#include "UI/Controls/ActionRouter.h"

#include <QtGui/QValidator>
#include <QtWidgets/QLineEdit>

#include <optional>

// The leading integer of a text as a number field reads it: spaces, a sign and digits; the rest is ignored.
qint64 integerValueOf(const QString& text);

// Keeps the focus while it holds 65536 or more: its value becomes 0 and the focus comes back to it.
class KavoTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qint64 focusKeepingValue = 65536;

    explicit KavoTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Digits only, from "1" (an emptied field) to "10000".
class KavoNumberTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit KavoNumberTextField(QWidget* parent = nullptr);

    // The text a typed text becomes.
    static QString normalized(const QString& typed);
};

// Shows zero as an empty field.
namespace KavoZeroTransformer {
QString transformedValue(const std::optional<qint64>& value);
}

// Answers whether the clipboard holds several URLs, which it then takes on itself.
class UrlTextFieldDelegate {
public:
    virtual ~UrlTextFieldDelegate() = default;
    virtual bool isPasteBoardContainsUrls() = 0;
};

// The main window's URL field: before it pastes, its delegate may take the clipboard as a URL list.
class KavoUrlTextField : public QLineEdit, public ActionResponder {
    Q_OBJECT
public:
    explicit KavoUrlTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}

    void setDelegate(UrlTextFieldDelegate* delegate) { _delegate = delegate; }
    bool isPasteBoardContainsUrls();
    // Pastes the text unless the delegate took the clipboard as a list.
    void pasteUnlessList();

    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    UrlTextFieldDelegate* _delegate = nullptr;
};

// What the field cell of an RVTextField keeps: room at the right for a button and the placeholder's look.
struct RVTextFieldCell {
    std::optional<int> decWidth;
    bool isWhitePlaceHolder = false;
};

// A field with room at its right for an open button or a spinner: no text is drawn there, and the pointer
// is an arrow over the button's 30 px. Read-only, it is drawn on the window's colour without a focus frame, so it
// does not look as if it took typing.
class RVTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int buttonZone = 30;

    explicit RVTextField(QWidget* parent = nullptr);

    const RVTextFieldCell& cell() const { return _cell; }
    void setDecWidth(std::optional<int> width);
    void setIsWhitePlaceHolder(bool white);
    bool showButton() const { return _showButton; }
    void setShowButton(bool show) { _showButton = show; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void initStyleOption(QStyleOptionFrame* option) const override;

private:
    RVTextFieldCell _cell;
    bool _showButton = false;
};

// The preferences' input rules: digits only, or letters, digits and "-@." only, or anything.
class RVFormatter : public QValidator {
    Q_OBJECT
public:
    explicit RVFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    bool isOnlyNumbers = false; // wins over isWOSymbols
    bool isWOSymbols = false;

    State validate(QString& input, int& pos) const override;
};

namespace Constraints {
// Makes the view fill its parent, with no margins; nothing without a parent.
void addFillConstraints(QWidget* view);
} // namespace Constraints
