#pragma once

#include "ledger/TrPeriod.h"
#include "selection/Filter.h"

class TCurrencyEdit;
class TrPeriodComboEdit;
class TDBLookupCombo;
class TDBrSpeedButton;
class TDataSource;

// «Выбор документов»: the documents of a period, optionally of one type, with given parties and
// with an amount in a range. The party lists follow the chosen type as in the document card.
class TFormDocFilter : public TFormFilter {
    Q_OBJECT
public:
    TFormDocFilter(QWidget* owner, QToolButton* filterButton, const QString& baseFilter,
                   const QList<TDataSet*>& params = {});

    TrPeriodComboEdit* EditPeriod;
    TDBLookupCombo* TypeDoc;
    TrBitBtn* rBitBtn4;
    TDBrSpeedButton* TypeRefresh;
    QGroupBox* GroupBox3;
    TDBLookupCombo* LCFrom;
    TrBitBtn* rBitBtn3;
    QGroupBox* GroupBox4;
    TDBLookupCombo* LCThrough;
    TrBitBtn* rBitBtn2;
    QGroupBox* GroupBox5;
    TDBLookupCombo* LCTo;
    TrBitBtn* rBitBtn1;
    QGroupBox* GroupBox2;
    TCurrencyEdit* Sum1;
    TCurrencyEdit* Sum2;
    TDataSource* DataSource1;
    TDataSource* DSFrom;
    TDataSource* DSThrough;
    TDataSource* DSTo;

    // The period of the period box and its name as the box shows it.
    TrPeriod Period() const;
    void SetPeriod(const TrPeriod& period);
    QString PeriodText() const;

    void FormCreate();
    // The type list changed: the party groups and lists follow it.
    void TypeDocClick();
    void rBitBtn1Click();
    void rBitBtn2Click();
    void rBitBtn3Click();
    void rBitBtn4Click();
    void BBFilterClick() override;

protected:
    QString SaveState() const override;
    void RestoreState(const QString& state) override;

private:
    void PlaceGroups();
};
