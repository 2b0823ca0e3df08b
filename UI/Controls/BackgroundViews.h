#pragma once
// Views that paint a background from the window colour or from named three-part images.

#include <QtWidgets/QWidget>

// The window colour over everything.
class KavoMainView : public QWidget {
    Q_OBJECT
public:
    explicit KavoMainView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window colour in a rectangle with corners of radius 4.
class KavoRoundedCornerView : public QWidget {
    Q_OBJECT
public:
    explicit KavoRoundedCornerView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The URL and search area of the main window: "UrlBGLeft" / "UrlBGCenter" / "UrlBGRight" in a 24-px band
// along the bottom, 5 px in from the left. The band is white in either look, so what lies on it (the field, its
// buttons' glyphs) keeps dark text on a clear ground whatever the palette.
class KavoUrlAndSearchView : public QWidget {
    Q_OBJECT
public:
    explicit KavoUrlAndSearchView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A colour and/or a three-part image; while disabled, clicks pass through it and its children to what lies
// behind.
class RVView : public QWidget {
    Q_OBJECT
public:
    explicit RVView(QWidget* parent = nullptr) : QWidget(parent) {}

    bool isDisable() const { return _isDisable; }
    void setIsDisable(bool disable);
    void setBgColor(const QColor& color);
    // The three image names; the centre decides whether the images are drawn.
    void setBgImages(const QString& left, const QString& centre, const QString& right);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _isDisable = false;
    QColor _bgColor;
    QString _bgLImage, _bgImage, _bgRImage;
};

// A text field's frame: "descr-L/C/R" for the big one, "url-add-L/C/R" otherwise.
class RVTextFieldBg : public QWidget {
    Q_OBJECT
public:
    explicit RVTextFieldBg(QWidget* parent = nullptr) : QWidget(parent) {}

    bool isBig() const { return _isBig; }
    void setIsBig(bool big);
    QString imagePrefix() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _isBig = false;
};

// Carries a label and an image for its owner; draws nothing itself.
class RVImageLabel : public QWidget {
    Q_OBJECT
public:
    explicit RVImageLabel(QWidget* parent = nullptr) : QWidget(parent) {}

    class QLabel* label = nullptr;
    QString image;
    bool showImage = false;
    bool showLabel = false;
};

// The expanded part of a task row: "itmExpL" and "itmExpR" at the ends, "itmExpC" from 9 px in on either side.
class RVSubViewTask : public QWidget {
    Q_OBJECT
public:
    explicit RVSubViewTask(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A task row's main view: it takes the focus and keeps the keys it is given; its owner paints the background
// with drawBackground().
class RVMainViewTask : public QWidget {
    Q_OBJECT
public:
    explicit RVMainViewTask(QWidget* parent = nullptr);

    bool isSelected() const { return _isSelected; }
    void setIsSelected(bool selected);
    bool isClicked() const { return _isClicked; }
    void setIsClicked(bool clicked) { _isClicked = clicked; }

    // "taskL/C/R", or "taskSL/SC/SR" while selected, across the view.
    void drawBackground(QPainter& painter) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _isSelected = false;
    bool _isClicked = false;
};
