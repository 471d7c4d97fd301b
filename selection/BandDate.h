#pragma once

#include <QDate>
#include <QDialog>

#include "ledger/TrPeriod.h"
#include "selection/Period.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class TDateEdit;
class TrBitBtn;
class TrSpeedButton;

// «Диапазон дат»: the user picks a year, half-year, quarter, month, week, day or any range. The
// dialog works on its own copy of the period; OK (refusing a start after the end) makes it the
// accepted one. Refreshing the controls from the working period is never taken as the user's
// change: only the user's own actions move the dates.
class TFormBandDate : public QDialog {
    Q_OBJECT
public:
    TFormBandDate(QWidget* owner, const QDate& start, const QDate& end);

    QDate AcceptedStart() const { return acceptedStart_; }
    QDate AcceptedEnd() const { return acceptedEnd_; }
    const TrPeriod& Working() const { return working_; }
    int HelpContext() const { return 10400; }
    QString HelpFile() const { return helpFile_; }

    QGroupBox* RadioGroup1;
    QButtonGroup* RadioItems;
    QSpinBox* SpinYear;
    QComboBox* ComboHalfYear;
    QComboBox* ComboQuart;
    QComboBox* ComboMonth;
    QSpinBox* SpinWeek;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    TDateEdit* DateEdit1;
    QLabel* Label2;
    TDateEdit* DateEdit2;
    TrSpeedButton* Bulb;
    TrBitBtn* BitBtn1;
    TrBitBtn* BitBtn2;
    TrBitBtn* BitBtn3;

    // The radio group's item index (a TPeriodKind).
    int ItemIndex() const;

    // The reactions to the user.
    void RadioGroup1Click();
    void SpinYearChange();
    void ComboHalfYearChange();
    void ComboQuartChange();
    void ComboMonthChange();
    void SpinWeekChange();
    void BulbClick();
    void DateEditExit(TDateEdit* edit);
    void DateEdit1AcceptDate(TDateEdit* edit, QDate& date, bool& accept);
    void BitBtn1Click();
    // Whether a help request goes through (the pop-up help of the form itself does not).
    bool FormHelp(int command, int data);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void EnableControls();
    void UpdateControls();
    void ShowDates();
    // Sets the radio group's index (the enabling rule follows every change of it).
    void setItemIndex(int index);
    void requestHelp(int command, int context);

    TrPeriod working_;
    QDate acceptedStart_;
    QDate acceptedEnd_;
    QString helpFile_;
    // Above zero while the controls are being refreshed from the working period.
    int refreshing_ = 0;
};
