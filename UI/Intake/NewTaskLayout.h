#pragma once
// The new-download dialog's heights: the URL layout, the edit layout and the credential table that comes and
// goes with its box, the top edge staying. Height changes animate only while the dialog shows after it opened.
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class NewTaskCredentialBox;
class QPropertyAnimation;
class QWidget;

class NewTaskLayout : public QObject {
    Q_OBJECT
public:
    NewTaskLayout(QWidget& window, NewTaskCredentialBox& credentials, QObject* parent = nullptr);

    bool needAnimation() const { return _needAnimation; }
    void setNeedAnimation(bool need) { _needAnimation = need; }

    // The URL layout's height, the table shown with the box.
    void switchTaskType();
    // The box changed: the table's 85 px come or go.
    void resizeFrame();
    // The edit layout's height, at once.
    void resizeForEdit();

private:
    void setHeight(int height);

    QWidget& _window;
    NewTaskCredentialBox& _credentials;
    QPointer<QPropertyAnimation> _animation;
    bool _needAnimation = false;
    bool _switchTypeAction = false;
};
