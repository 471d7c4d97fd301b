#pragma once

#include <QDialog>

class TDateEdit;
class TrBitBtn;

// Sets the program's current working date, which new documents take.
class TFormCurDate : public QDialog {
    Q_OBJECT
public:
    explicit TFormCurDate(QWidget* owner = nullptr);

    TDateEdit* DateEdit1;
    TrBitBtn* BitBtn1;
    TrBitBtn* BitBtn2;

    // OK: the typed date becomes the current date; an unreadable one is refused and the dialog
    // stays open with the focus in the date box.
    void BitBtn1Click();
};
