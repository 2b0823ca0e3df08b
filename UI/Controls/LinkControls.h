#pragma once
// A round button whose corners let clicks through, and a text that behaves like a link.

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

// Only the ellipse inside its bounds takes clicks; a click in a corner reaches what lies behind.
class RVButton : public QPushButton {
    Q_OBJECT
public:
    explicit RVButton(QWidget* parent = nullptr) : QPushButton(parent) {}

protected:
    bool hitButton(const QPoint& pos) const override;
    void resizeEvent(QResizeEvent* event) override;
};

// A text that is underlined like a link once pressed; releasing the press on it emits buttonTextAction().
class RVButtonTextField : public QLabel {
    Q_OBJECT
public:
    explicit RVButtonTextField(const QString& text = {}, QWidget* parent = nullptr);

    // The font of the text; null gives the 13-px system font.
    void setLinkFont(const QFont& font);
    bool isUnderlined() const { return font().underline(); }

signals:
    void buttonTextAction();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle(bool underline);

    QFont _linkFont;
};
