#pragma once

#include <QComboBox>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "framework/db/DBFieldControl.h"

// A list of the records of a lookup data source to choose one from: LookupField names the key
// that is chosen, LookupDisplay the field(s) shown (";"-separated, joined by blanks). Bound to
// a record (DataSource, DataField) it writes the chosen key into the field at once, after
// putting the record into editing (refused with a beep when it cannot); a DataField that is a
// lookup field brings its list, key and shown field and writes its key field. Without a field
// it holds the chosen key itself (KeyValue). With DisplayEmpty an entry of that text heads the
// list and stands for no value (Delete chooses it). Every value taken moves the list's data set
// to its record. The list is read again when its data set opens, refreshes or changes filter.
class TDBLookupCombo : public TDBFieldControl<QComboBox> {
    Q_OBJECT
public:
    explicit TDBLookupCombo(QWidget* parent = nullptr);
    ~TDBLookupCombo() override;

    TDataSource* LookupSource() const { return lookupSource_; }
    void SetLookupSource(TDataSource* source);
    QString LookupField() const { return lookupField_; }
    void SetLookupField(const QString& name);
    QString LookupDisplay() const { return lookupDisplay_; }
    void SetLookupDisplay(const QString& names);
    QString DisplayEmpty() const { return displayEmpty_; }
    void SetDisplayEmpty(const QString& text);
    // Rows shown in the drop-down list.
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int rows) { setMaxVisibleItems(rows); }
    // Width of the drop-down list; 0: the box's width.
    int DropDownWidth() const { return dropDownWidth_; }
    void SetDropDownWidth(int width);

    // The chosen key (null: none).
    QVariant KeyValue() const;
    // From code: shows the key and moves the list to it; a bound list writes it into the field
    // when the record is being edited. Runs OnChange, not OnClick.
    void SetKeyValue(const QVariant& key);
    // The shown text of the chosen entry.
    QString DisplayValue() const { return currentText(); }

    // The user chose an entry.
    std::function<void()> OnClick;
    // The chosen key changed (the user, code, or the field).
    std::function<void()> OnChange;

    // Completion: the box takes typed text and offers the entries it fits: a text beginning
    // with a digit the entries whose code (`codeOf` of the key) begins with it, any other the
    // entries whose shown text holds it, whatever the case. What was typed is never replaced
    // by itself: leaving the box or Enter takes the entry picked from the offer, the entry
    // whose code is the text, or the only entry that fits; otherwise the text stays and a
    // Russian error says why.
    void SetCompletion(std::function<QString(const QVariant& key)> codeOf);
    bool Completing() const { return bool(codeOf_); }
    // The entries (their indexes) that the text fits.
    QList<int> Matches(const QString& text) const;
    // The shown texts of the entries offered for the text last typed.
    QStringList Offered() const;
    // Takes what was typed as described above; raises EDatabaseError when it cannot.
    void AcceptTyped();
    bool Typed() const { return typed_; }

    // Reads the list again.
    void Reload();
    // Drops the list down, DropDownWidth wide at least.
    void showPopup() override;

protected:
    void DataChange() override;
    void ActiveChange() override;
    void UpdateData() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void TextTyped(const QString& text);
    // The offer is shown with an entry highlighted: its keys take that entry.
    bool PickingOffer() const;
    // The one entry the typed text stands for, or an EDatabaseError.
    int ResolveTyped(const QString& text) const;

    class ListLink;
    struct Setup {
        TDataSource* source = nullptr;
        QString key;
        QString display;
    };
    // Where the list comes from: the lookup field's own list, or the properties.
    Setup ListSetup() const;
    // Follows the field's own list when it is a lookup field; true when the list changed
    // (and was read).
    bool UpdateListSource();
    // The field a bound list writes: DataField, or the key field of a lookup field.
    TField* KeyField() const;
    int IndexOfKey(const QVariant& key) const;
    void Show(const QVariant& key);
    void Chosen(int index);
    void Taken(const QVariant& key);
    void MoveList(const QVariant& key);

    TDataSource* lookupSource_ = nullptr;
    QString lookupField_;
    QString lookupDisplay_;
    QString displayEmpty_;
    int dropDownWidth_ = 0;
    QVariant value_;                        // unbound: the chosen key
    QVariant shownKey_;                     // the key the box last showed or took
    std::optional<QVariant> pendingKey_;    // bound: a key set from code, written as given
    std::unique_ptr<TDataSource> ownList_;  // a lookup field's list
    std::unique_ptr<ListLink> listLink_;
    bool quiet_ = false;
    bool moving_ = false;
    std::function<QString(const QVariant& key)> codeOf_;
    class QCompleter* completer_ = nullptr;
    class QStringListModel* offered_ = nullptr;
    QList<int> offeredRows_;
    bool typed_ = false;
};
