#pragma once

#include <memory>

#include "platform/data/DataSet.h"
#include "windows/DBBlank.h"

class QGroupBox;
class QSpinBox;
class TDBCheckBox;
class TDBEdit;
class TDBLookupCombo;
class TDBRadioGroup;
class TRxDBCalcEdit;
class TrLabel;
struct AccountFormat;

// The card of one account or sub-account of the chart of accounts. The number box composes
// the stored number: an account's number times the sub-account multiplier (off-balance from
// 100000000 on), or a sub-account's number added to its account's. Whether a new record is a
// balance or off-balance account, an account or a sub-account, follows the accounts window.
class TFormAccount : public TFormDBBlank {
    Q_OBJECT
public:
    explicit TFormAccount(QWidget* owner);
    ~TFormAccount() override;

    QSpinBox* Number;
    TDBEdit* Name;
    TDBLookupCombo* Division;
    TDBCheckBox* CBEnabled;
    TDBCheckBox* Inoutcome;
    TDBRadioGroup* BalType;
    TDBCheckBox* BalType1;
    TDBRadioGroup* AccType;
    TDBRadioGroup* AccType1;
    TrLabel* LabelAccReg;
    TDBLookupCombo* AccReg;
    QGroupBox* GroupBox2;
    TRxDBCalcEdit* DBBal;
    TRxDBCalcEdit* CRBal;
    TDataSource* DataSource1;

    bool IsAccount = false;
    bool IsBalance = false;

    void FormActivate() override;
    void SetAccountKind(bool isAccount);
    void NumberChange();
    void BalTypeClick();
    void BalType1Click();
    void InoutcomeClick();
    void AccType1Click();

protected:
    // Refuses a number of 0 before anything is sent.
    void BitBtn1Click() override;

private:
    // The sizes the number is composed with: the off-balance ones for off-balance records.
    const AccountFormat& Format() const;
    void SetField(const char* name, const QVariant& value);
    static void Grey(QWidget* control, bool grey);
    // The regulated account's row shows only for a regulating account; the rows below it move
    // up into its place when it is hidden, and the card shrinks with them.
    void PlaceRows();

    bool quiet_ = false;
    // The divisions' list shows those of the account's kind while the card is open.
    std::unique_ptr<TFilterScope> divisions_;
};
