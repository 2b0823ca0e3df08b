#pragma once
// A field of tokens: a comma or a control character (Return, Tab, a pasted line break) ends the token being
// typed, which then shows as a chip before the text; Backspace in an empty text takes the last chip back.
// Its value is the list of token texts. While a token is typed, a pop-up may offer completions; picking one ends
// the token with it.

#include <QtWidgets/QLineEdit>

#include <functional>
#include <optional>

class QCompleter;
class QStringListModel;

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

    // What the pop-up offers for the typed text; no source, no pop-up.
    void setCompletionSource(std::function<QStringList(const QString& typed)> source);
    // Asked whenever tokens are about to be added (typed, pasted or completed), with the current tokens, the
    // proposed ones and the index they would go to; answers the tokens actually added. None set: all added.
    void setShouldAddTokens(
        std::function<QStringList(const QStringList& current, const QStringList& proposed, int index)> hook);
    // Free for the owner's use; 0 unless set.
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void splitTyped();
    void endToken();
    void addTokens(const QStringList& proposed);
    void offerCompletions();
    void takeCompletion(const QString& completion);
    void updateMargins();
    int chipWidth(const QString& token) const;

    QStringList _tokens;
    RVTokenFieldCell _cell;
    int _tag = 0;
    std::function<QStringList(const QString&)> _completionSource;
    std::function<QStringList(const QStringList&, const QStringList&, int)> _shouldAddTokens;
    QCompleter* _completer = nullptr;
    QStringListModel* _completions = nullptr;
};
