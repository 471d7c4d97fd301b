#pragma once

#include "ledger/TrPeriod.h"
#include "selection/Filter.h"

class QCheckBox;
class TCurrencyEdit;
class TrPeriodComboEdit;
class TDBLookupCombo;
class TrLabel;

// «Выбор проводок»: the transactions of a period, optionally those touching one account (as
// debit, as credit or either) or moving money between two accounts, optionally those whose
// amount lies in a range.
class TFormFindTran : public TFormFilter {
    Q_OBJECT
public:
    TFormFindTran(QWidget* owner, QToolButton* filterButton, const QString& baseFilter,
                  const QList<TDataSet*>& params = {});

    TrPeriodComboEdit* EditPeriod;
    QGroupBox* GroupBox3;
    QCheckBox* CheckBox1;
    QGroupBox* GroupBox4;
    QCheckBox* CBDb;
    QCheckBox* CBCr;
    QCheckBox* CBTr;
    TrLabel* LabelDb;
    TDBLookupCombo* Debet;
    TrLabel* LabelCr;
    TDBLookupCombo* Credit;
    QGroupBox* GroupBox5;
    TCurrencyEdit* Sum1;
    TCurrencyEdit* Sum2;

    // The period of the period box and its name as the box shows it.
    TrPeriod Period() const;
    void SetPeriod(const TrPeriod& period);
    QString PeriodText() const;

    void FormCreate();
    void CheckBox1Click();
    // CBDb or CBCr clicked.
    void CBDbClick(QCheckBox* clicked);
    void CBTrClick();
    void BBFilterClick() override;

    // An account box's shown text up to the first ". " (the account number as shown); empty
    // when there is none.
    static QString AccountText(const QString& shown);

protected:
    QString SaveState() const override;
    void RestoreState(const QString& state) override;

private:
    void takeFirstAccount(TDBLookupCombo* box);
};
