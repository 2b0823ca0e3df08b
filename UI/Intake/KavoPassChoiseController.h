#pragma once
// The sheet that asks which kind of login to add: a site password or a web login. It ends with `sitePassword`,
// `webLogin` or `cancelled` as its result. Main thread only.

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

class KavoPassChoiseController : public QDialog {
    Q_OBJECT
public:
    static constexpr int sitePassword = 1;
    static constexpr int webLogin = -1002;
    static constexpr int cancelled = 0;

    // Modal to `parentWnd` only.
    explicit KavoPassChoiseController(QWidget* parentWnd);

    QWidget* parentWnd() const { return parentWidget(); }
    QPushButton* btnAddHttpAuth() const { return _btnAddHttpAuth; }
    QPushButton* btnAddWebAuth() const { return _btnAddWebAuth; }
    QPushButton* btnCancelChoice() const { return _btnCancelChoice; }

private:
    void btnChoiceAction(QObject* sender);

    QLabel* _lblHttpTitle;
    QLabel* _lblHttpDescr;
    QLabel* _lblWebTitle;
    QLabel* _lblWebDescr;
    QPushButton* _btnAddHttpAuth;
    QPushButton* _btnAddWebAuth;
    QPushButton* _btnCancelChoice;
};
