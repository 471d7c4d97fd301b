#pragma once

#include <QList>

#include "platform/resources/ImageList.h"
#include "windows/DBBlank.h"

class QGroupBox;
class QLabel;
class TDBDateEdit;
class TDBLookupCombo;
class TDBRadioGroup;
class TDBStaticText;
class TDBSwitchButton;
class TRxDBCalcEdit;
class TrLabel;
class TrSpeedButton;

// The card of one transaction of Transact or QTran: its date, the debit and the credit account
// from the lists of enabled accounts of one kind (balance or off-balance), how each side changes
// its account's balance, the amount (typed, computed or entered on the keypad) and the sign with
// which it counts in its document, whose header the card shows. A new transaction saved leaves
// the card open on the next new one, so that a series is entered without leaving it.
class TFormTran : public TFormDBBlank {
    Q_OBJECT
public:
    explicit TFormTran(QWidget* owner);
    ~TFormTran() override;

    TDBDateEdit* DBDateEdit1;
    TDBRadioGroup* RadioGroup1;
    QGroupBox* DBGroupBox;
    TDBStaticText* Debet;
    TDBLookupCombo* LCDebet;
    TrLabel* DBLabel;
    TDBSwitchButton* DBBtn;
    QGroupBox* CRGroupBox;
    TDBStaticText* Credit;
    TDBLookupCombo* LCCredit;
    TrLabel* CRLabel;
    TDBSwitchButton* CRBtn;
    QGroupBox* GroupBox2;
    TRxDBCalcEdit* Sum;
    TDBSwitchButton* SignBtn;
    QLabel* StaticText1;
    // The keypad, in the order "000", "00", "0".."9", "_", "Comma", "Bk".
    QList<TrSpeedButton*> Keypad;
    ImageList ImageList1{32, 16};

    // The keypad button named SpeedButton<key>, null when none.
    TrSpeedButton* KeypadButton(const QString& key) const;
    // The document the transaction belongs to: Document for QTran, QDoc for Transact.
    TDataSet* DocumentDataSet() const;

    void RadioGroup1Click();
    void LCDebetClick();
    void LCCreditClick();
    void SumEnter();
    void SumExit();
    void SpeedButton7Click(const QString& key);

protected:
    void FormActivate() override;
    void BitBtn1Click() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A side's switch can be changed only for an account of the chart that is not an income or
    // expense account and whose balance is on either side.
    void FollowSwitchRule(const char* side, TDBSwitchButton* button);
    void SetKeypadEnabled(bool enabled);
    void SetSumRed(bool red);
    void ShowHeader();

    // The first transaction of the series took the document type's default accounts.
    bool seriesStarted_ = false;
    // RadioGroup1 is set by the card, not by the user.
    bool settingKind_ = false;
    // Whether DEBET and CREDIT were required before the card set them.
    bool debetRequired_ = false;
    bool creditRequired_ = false;
    bool requirementsKept_ = false;
};
