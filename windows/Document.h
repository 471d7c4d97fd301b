#pragma once

#include <QVariant>

#include "windows/DBBlank.h"

class QFrame;
class QGroupBox;
class TDBDateEdit;
class TDBEdit;
class TDBLookupCombo;
class TDBMemo;
class TDBNULLSpeedButton;
class TDBrSpeedButton;
class TRxDBCalcEdit;
class TTable;

// The card of one source document: its type, number, date, amount, up to three parties and its
// purpose. The type decides which parties exist and which lists they come from, whether one is
// the organisation that keeps the ledger, how the number is entered or proposed, and whether
// the document has payment-order details (a second card).
class TFormDocument : public TFormDBBlank {
    Q_OBJECT
public:
    explicit TFormDocument(QWidget* owner);
    ~TFormDocument() override;

    QFrame* Panel1;
    TDBLookupCombo* TypeDoc;
    TDBrSpeedButton* TypeRefresh;
    TDBEdit* NumberDoc;
    TDBDateEdit* DateDoc;
    TRxDBCalcEdit* RxDBCalcEdit1;
    QGroupBox* GroupBox3;
    TDBLookupCombo* LCFrom;
    TDBNULLSpeedButton* DBNULLButton1;
    TDBrSpeedButton* DBActionButton2;
    QGroupBox* GroupBox4;
    TDBLookupCombo* LCThrough;
    TDBNULLSpeedButton* DBNULLButton2;
    TDBrSpeedButton* DBActionButton3;
    QGroupBox* GroupBox5;
    TDBLookupCombo* LCTo;
    TDBNULLSpeedButton* DBNULLButton3;
    TDBrSpeedButton* DBActionButton4;
    QFrame* Panel2;
    TDBMemo* Descript;
    TDBrBitBtn* Addition;
    TDataSource* DSType;
    TDataSource* DSFrom;
    TDataSource* DSThrough;
    TDataSource* DSTo;

    // The document types (the card's first parameter).
    TTable* DocTypes = nullptr;
    // ADT of the document's type ("P": payment-order details), null without a type.
    QVariant AdditionKind;

    void FormCreate();
    void FormActivate() override;
    // Applies the document's type: the number's mask or proposal, the parties shown, their
    // lists and proposals.
    void TypeDocClick();
    // The payment-order details of the document, in their own card.
    void AdditionClick();

protected:
    // Refuses a number that does not fit the type's mask; saves; a new document of a type
    // with payment-order details then asks for them.
    void BitBtn1Click() override;

private:
    // The slot's flag of the current type ("FROM", "THROUGH" or "TO" and the flag's name).
    QString TypeFlag(const QString& slot, const char* flag) const;
    // The groups shown, one under another in their order, and the card fitted to them.
    void PlaceGroups();

    // Set while AdditionClick runs for a document just saved: it counts as being edited.
    bool countsAsEditing_ = false;
};
