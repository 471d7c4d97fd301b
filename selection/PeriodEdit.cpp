/*
 * Keeps a period and shows its name as the box's text. The setters and the accepted dialog both
 * end in showName, but only the dialog raises OnCloseUp.
 */
#include "selection/PeriodEdit.h"

#include "framework/ui/Dialogs.h"
#include "selection/Period.h"

const QString TrPeriodComboEdit::kDefaultGlyph = QStringLiteral("PERIOD_BTN");

TrPeriodComboEdit::TrPeriodComboEdit(QWidget* parent) : TrCustomComboEdit(parent) {
    setObjectName(QStringLiteral("EditPeriod"));
    SetGlyphResKind(rkBitmap);
    SetNumGlyphs(2);
    SetGlyphResource(kDefaultGlyph);
    // Both dates start on day zero, which leaves the text as the window made it.
    SetStartDate(TrPeriod::ZeroDate());
    SetEndDate(TrPeriod::ZeroDate());
}

void TrPeriodComboEdit::SetStartDate(const QDate& date) {
    if (date == period_.StartDate) {
        return;
    }
    period_.StartDate = date;
    // The name is rebuilt at once, so between setting the start and the end it describes the new
    // start with the old end.
    showName();
}

void TrPeriodComboEdit::SetEndDate(const QDate& date) {
    if (date == period_.EndDate) {
        return;
    }
    period_.EndDate = date;
    showName();
}

bool TrPeriodComboEdit::GlyphResourceStored() const {
    // Only the glyph's name is upper-cased, so the default constant must itself be in upper case.
    return GlyphResource().toUpper() != kDefaultGlyph;
}

void TrPeriodComboEdit::ButtonClick() {
    TrCustomComboEdit::ButtonClick();
    if (ExecutePeriodDialog(period_) != mrOk) {
        return;
    }
    // The dialog writes into period_ directly, bypassing the setters, so the text is renewed here,
    // before the handler can read it.
    showName();
    if (OnCloseUp) {
        OnCloseUp(this);
    }
}

void TrPeriodComboEdit::showName() {
    setText(GetPeriodName(period_, needPrefix_));
}
