#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Что нового?": the news file of the program shown in a window of its own (no desktop
// program is needed to read it).
class TNewsWindow : public QDialog {
    Q_OBJECT
public:
    // Reads the file; one that cannot be read raises an error naming it and why.
    TNewsWindow(const QString& fileName, QWidget* parent = nullptr);

    QPlainTextEdit* Text;
    QPushButton* CloseBtn;
    QString FileName() const { return fileName_; }

private:
    QString fileName_;
};
