#pragma once

#include <QDate>
#include <functional>

#include "framework/ui/rComboEdit.h"
#include "ledger/TrPeriod.h"

// A box showing a period's name ("за II квартал 2026 года") whose button opens the period
// dialog. Setting a date renames the box only when the date changes; typed text never moves
// the dates.
class TrPeriodComboEdit : public TrCustomComboEdit {
    Q_OBJECT
public:
    static const QString kDefaultGlyph;  // "PERIOD_BTN"

    explicit TrPeriodComboEdit(QWidget* parent = nullptr);

    QDate StartDate() const { return period_.StartDate; }
    void SetStartDate(const QDate& date);
    QDate EndDate() const { return period_.EndDate; }
    void SetEndDate(const QDate& date);
    const TrPeriod& Period() const { return period_; }

    bool NeedPrefix() const { return needPrefix_; }
    void SetNeedPrefix(bool value) { needPrefix_ = value; }
    // Whether a form file stores the glyph's name: only when it is not the default one.
    bool GlyphResourceStored() const;

    // Raised after the user accepted a period in the dialog.
    std::function<void(TrPeriodComboEdit* sender)> OnCloseUp;

    void ButtonClick() override;

private:
    void showName();

    TrPeriod period_;
    bool needPrefix_ = true;
};
