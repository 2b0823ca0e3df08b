#pragma once
// A field of tokens: a comma or a control character (Return, Tab, a pasted line break) ends the token being
// typed, which then shows as a chip before the text; Backspace in an empty text takes the last chip back.
// Its value is the list of token texts.

#include <QtWidgets/QLineEdit>

#include <optional>

// What the field cell keeps: room at the left, where nothing is drawn.
struct RVTokenFieldCell {
    std::optional<int> decWidth;
};

class RVTokenField : public QLineEdit {
    Q_OBJECT
public:
    explicit RVTokenField(QWidget* parent = nullptr);

    // The tokens, then the text being typed when it holds more than blanks.
    QStringList value() const;
    // Replaces the tokens; the text being typed is dropped.
    void setValue(const QStringList& tokens);

    const RVTokenFieldCell& cell() const { return _cell; }
    void setDecWidth(std::optional<int> width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void splitTyped();
    void endToken();
    void updateMargins();
    int chipWidth(const QString& token) const;

    QStringList _tokens;
    RVTokenFieldCell _cell;
};
