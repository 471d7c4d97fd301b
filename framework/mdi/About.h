#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "О программе": the program's picture, name, version, description, copyright and where to
// find its makers, all from the program's version block.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Comments;
    QLabel* Copyright;
    QLabel* HomePage;
    QPushButton* OKButton;

    // "Версия " and the whole file version.
    static QString VersionText(const QString& fileVersion);
};
