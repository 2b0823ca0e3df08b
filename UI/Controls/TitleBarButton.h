#pragma once
// One window button of a title bar: an image for each state, chosen when it paints. The bar sets the group
// rollover, so that every button of a bar rolls over while the pointer is on any of them.

#include <QtWidgets/QAbstractButton>

class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int size = 16;

    TitleBarButton(const QString& groupId, QWidget* parent);

    const QString& groupId() const { return _groupId; }

    // Active: while its window is key; inactive: while it is not.
    void setImages(const QString& active, const QString& pressed, const QString& rollover, const QString& inactive,
                   const QString& disabled);
    void setGroupRollover(bool rollover);
    bool groupRollover() const { return _groupRollover; }

    // The image for the current state: disabled, else pressed, else rollover, else active or inactive.
    QString currentImageName() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString _groupId;
    QString _active, _pressed, _rollover, _inactive, _disabled;
    bool _groupRollover = false;
};
