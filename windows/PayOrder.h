#pragma once

#include "windows/DBBlank.h"

class QGroupBox;
class TDBDateEdit;
class TDBEdit;
class TDBLookupCombo;
class TDBSpinEdit;
class TDBrSpeedButton;

// The payment-order details of a document: the payer's and the recipient's bank accounts, the
// kind of payment and of operation, the payment's date and its priority.
class TFormPayOrderData : public TFormDBBlank {
    Q_OBJECT
public:
    explicit TFormPayOrderData(QWidget* owner);

    QGroupBox* GroupBox2;
    TDBLookupCombo* FromBankAcc;
    TDBrSpeedButton* FromBankAccRefresh;
    TDBLookupCombo* ToBankAcc;
    TDBrSpeedButton* ToBankAccRefresh;
    TDBLookupCombo* TypePay;
    TDBrSpeedButton* TypePayRefresh;
    TDBEdit* TypeOper;
    TDBDateEdit* DatePay;
    TDBSpinEdit* QueuePay;
};
