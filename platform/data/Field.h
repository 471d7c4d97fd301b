#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

#include "platform/data/DataErrors.h"
#include "platform/data/FieldType.h"
#include "platform/data/fb/FbClient.h"

class TDataSet;

enum class TFieldKind { fkData, fkCalculated, fkLookup };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// One column of a data set: its description (kind, size, labels, display properties) and access
// to its value in the data set's current record. Fields belong to their data set; a field
// declared before the data set opens ("persistent") keeps its properties across openings.
class TField {
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size,
           TFieldKind kind);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    QString FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    TFieldKind FieldKind() const { return kind_; }
    // Position among the data set's fields.
    int Index() const;

    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    // The label shown in grids and in messages; the field name when not set.
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& value) { displayLabel_ = value; }
    // The name lists of columns give a column whose title is blank (a column of pictures);
    // the display label when none is set.
    QString SetupName() const {
        return setupName_.isEmpty() || !DisplayLabel().trimmed().isEmpty() ? DisplayLabel()
                                                                           : setupName_;
    }
    void SetSetupName(const QString& value) { setupName_ = value; }
    // Width in characters; by default the size for texts, 6 for 16-bit and 11 for 32-bit
    // integers (their longest values), 10 for other numbers, dates and memos.
    int DisplayWidth() const;
    void SetDisplayWidth(int value) { displayWidth_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    // By default numbers are right-aligned, everything else left-aligned.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment value) { alignment_ = value, alignmentSet_ = true; }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& value) { editMask_ = value; }
    // A number picture such as "00" or "#,##0.00", or a date picture such as "dd.mm.yyyy".
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& value) { displayFormat_ = value; }
    // Money: held exactly to four decimals (the currency type), shown as currency with two.
    bool Currency() const { return currency_; }
    void SetCurrency(bool value) { currency_ = value; }
    // A float field holds an exact number (fb::ScaledNumber) rather than a double when it is
    // money (four decimals) or reads a NUMERIC/DECIMAL column (that column's decimals, learnt
    // when the data set opens): this many digits after the point. -1 for a field of doubles,
    // which still keeps an exact number given to it exact (a calculated or looked-up amount).
    // The texts of exact values are made from their digits, typed text is read digit by digit
    // (beyond the decimals rounded half away from zero), and comparisons are exact.
    int ExactDecimals() const;
    // The range an integer field accepts; both 0 means only the range of its kind.
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }

    // Lookup fields: the value is LookupResultField of the LookupDataSet record whose
    // LookupKeyFields equal this data set's KeyFields (lists separated by ';').
    QString KeyFields() const { return keyFields_; }
    void SetKeyFields(const QString& value) { keyFields_ = value; }
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* value) { lookupDataSet_ = value; }
    QString LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const QString& value) { lookupKeyFields_ = value; }
    QString LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const QString& value) { lookupResultField_ = value; }
    // A cached lookup remembers every value it looked up until RefreshLookupList, or until its
    // data set opens or refreshes again: a long list does not ask its lookup data set per row.
    bool LookupCache() const { return lookupCache_; }
    void SetLookupCache(bool value);
    void RefreshLookupList() { lookupList_.clear(); }

    // The value in the current record (null when the data set is closed or empty).
    QVariant Value() const;
    // Stores a value in the record being edited; converts it to the field's kind and raises
    // EDatabaseError when it does not fit or the field cannot be changed now. An empty text
    // (of any setter, SetAsString and SetText too) is stored as null.
    void SetValue(const QVariant& value);
    // The value the record had when it was read (for a new record: null).
    QVariant OldValue() const;
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value);

    // The text shown in grids and labels, through OnGetText when it is set.
    QString DisplayText() const;
    // The text offered for editing, through OnGetText when it is set.
    QString Text() const;
    // Sets the value from an edit text, through OnSetText when it is set.
    void SetText(const QString& text);

    // May the value be changed now: the field and its data set are not read-only.
    bool CanModify() const;

    std::function<void(TField&, QString& text, bool displayText)> OnGetText;
    std::function<void(TField&, const QString& text)> OnSetText;
    // Runs after the value of the field changed.
    std::function<void(TField&)> OnChange;

    // What the data set knows of the column behind a data field.
    struct ColumnInfo {
        QString column;  // the column's name in the table or result
        bool computed = false;
        bool notNull = false;
        bool dateOnly = false;  // a DATE column: values are whole days
        bool inTable = true;    // a column of the table posts go to
        int length = 0;         // characters a text column holds; 0 when unknown
        int decimals = -1;      // a NUMERIC/DECIMAL column: its digits after the point
        bool integer = false;   // a SMALLINT, INTEGER or BIGINT column: whole numbers
    };
    const ColumnInfo& Column() const { return column_; }
    void SetColumn(const ColumnInfo& info) { column_ = info; }

    // The default texts, without the handler.
    QString DefaultText(bool displayText) const;
    // Converts a value to the field's kind; raises EDatabaseError when it does not fit.
    QVariant Normalize(const QVariant& value) const;
    // Converts text to a value of the field's kind (an empty text is null).
    QVariant ParseText(const QString& text) const;
    // Whether a character typed into a control that edits the field may be part of its text:
    // signs and digits for integers; for other numbers also the decimal separator, and an
    // exponent unless the number is money; digits and the date and time separators for dates;
    // any character for texts. Controls drop (and beep at) a character it refuses.
    bool IsValidChar(QChar c) const;

private:
    friend class TDataSet;
    bool default_ = false;  // made by the data set when it opened, dropped when it closes
    TDataSet* dataSet_;
    QString fieldName_;
    TFieldType dataType_;
    int size_;
    TFieldKind kind_;
    bool required_ = false;
    QString displayLabel_;
    QString setupName_;
    int displayWidth_ = 0;
    bool visible_ = true;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool alignmentSet_ = false;
    int tag_ = 0;
    bool readOnly_ = false;
    QString editMask_;
    QString displayFormat_;
    bool currency_ = false;
    int minValue_ = 0;
    int maxValue_ = 0;
    QString keyFields_;
    TDataSet* lookupDataSet_ = nullptr;
    QString lookupKeyFields_;
    QString lookupResultField_;
    bool lookupCache_ = false;
    QHash<QString, QVariant> lookupList_;  // key values (as text) -> result
    ColumnInfo column_;
};

// Null, or an empty text: what a field stores as null and a required field refuses.
bool IsNoValue(const QVariant& value);

// Formats a number by a picture of the toolkit's kind: '0' a digit always shown, '#' a digit
// shown when significant, '.' the decimal point, ',' anywhere before it: group thousands.
// Up to three sections separated by ';' picture positive, negative and zero values ("##;;-"
// shows zero as "-"); an empty section takes the first one's, a section without digit
// placeholders is shown as it is written.
QString FormatNumber(const QString& picture, double value);
// The same for an exact number, digit by digit: the same text as for a double holding it.
QString FormatNumber(const QString& picture, const fb::ScaledNumber& value);

// A date typed as the fields read it (the short date format, dd.MM.yyyy with one or two digits
// for the day and the month and two or four for the year, yyyy-MM-dd; a two-digit year as
// ExpandTwoDigitYear places it); an invalid date when it is none.
QDate ParseDateText(const QString& text);
// A number typed as the fields read it (blanks, group separators and the currency symbol
// ignored, a decimal comma or point).
double ParseNumberText(const QString& text, bool* ok);
