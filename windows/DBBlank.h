#pragma once

#include <QDialog>
#include <QList>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/data/DataSet.h"

class Database;
class QGroupBox;
class QKeyEvent;
class TDBrBitBtn;
class TDataSource;
class TrBitBtn;
class TrLabel;

// The common base of the record cards: a modal dialog showing one record of a data set for
// editing, for a new record or for viewing only. The mode follows the data set's state when
// the card is set up; the main button saves (or closes when viewing), a cancel with unsaved
// changes asks first, and whatever is still being edited when the card goes is cancelled.
class TFormDBBlank : public QDialog {
    Q_OBJECT
public:
    // Creates a card of class Card (its constructor builds its controls) and sets it up on the
    // data set, or on the one its data source already shows when none is given. At most 21
    // params.
    template <class Card>
    static std::unique_ptr<Card> CreateCard(QWidget* owner, TDataSet* dataSet, std::uint8_t mode,
                                            const QList<TDataSet*>& params) {
        auto card = std::make_unique<Card>(owner);
        card->InitCard(mode, params);
        card->SetupCard(dataSet ? dataSet : card->CardDataSet());
        return card;
    }

    explicit TFormDBBlank(QWidget* owner);
    ~TFormDBBlank() override;

    TrBitBtn* BitBtn1;
    TDBrBitBtn* BitBtn2;
    TrBitBtn* BitBtn3;
    QGroupBox* GroupBox1;
    TDataSource* DataSource;

    Database* CardDatabase() const { return database_; }
    bool EditingAtOpen() const { return editingAtOpen_; }
    TDataSetState StateAtOpen() const { return stateAtOpen_; }
    std::uint8_t Mode() const { return mode_; }
    TDataSet* Param(int index) const { return params_.at(index); }

    // Points the card at the data set and fits the caption and the main button to its state;
    // descendants run it again after they changed the caption.
    void SetupCard(TDataSet* dataSet);
    // The card's data set exists and is being edited or inserted.
    bool IsEditing() const;
    TDataSet* CardDataSet() const;

    // The word for a new record in the caption, by mode: "Новое", "Новый", "Новая", "Новые".
    static QString NewWord(std::uint8_t mode);

    // A help request: a context pop-up for the card's own context is suppressed (the title
    // bar's help button asks for it), every other goes to the help system.
    bool FormHelp(int command, int data);

    void done(int result) override;

    // Puts the three buttons side by side at the bottom right of a card of that size, and the
    // group box above them.
    void PlaceControls(int width, int height);

    // A control of `parent` bound to the card's field.
    template <class Control>
    Control* AddField(QWidget* parent, const char* name, const char* field, const QRect& geometry) {
        auto* control = new Control(parent);
        control->setObjectName(name);
        control->SetDataSource(DataSource);
        control->SetDataField(field);
        control->setGeometry(geometry);
        return control;
    }

    // A label of the group box that gives the focus to `control` (its accelerator too).
    static TrLabel* AddLabel(QWidget* parent, const QString& name, const QString& caption,
                             QWidget* control, const QRect& geometry);
    // The close box and Escape leave with Cancel.
    void reject() override { done(2); }

    // The first control of the group box that may change, in tab order; null when none.
    QWidget* FirstField() const;
    // Enter in a field: the focus moves to the next field; past the last one the card is saved
    // (closed when viewing), as Ctrl+Enter does.
    void NextFieldOrSave();

protected:
    // The card is shown the first time: descendants fit their controls to the record here,
    // before the focus goes to the first field.
    virtual void FormActivate() {}
    // The main button: saves when editing (and re-reads what a new record or a query needs),
    // then closes with OK.
    virtual void BitBtn1Click();
    // The saving part of the main button: posts when editing and re-reads what a new record
    // or a query needs; the card stays open.
    void SaveCard();
    // Whether the card may close with the result: Cancel with unsaved changes asks first.
    virtual bool FormClose(int result);

    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A control the user may change: focusable by Tab, shown, enabled and not read-only.
    bool IsField(const QWidget* widget) const;
    // Viewing: the record's controls are read-only and look so.
    void ShowReadOnly();
    void InitCard(std::uint8_t mode, const QList<TDataSet*>& params);
    // The cancel question; true when the changes may be lost.
    bool ConfirmCancel();

    Database* database_ = nullptr;
    bool editingAtOpen_ = false;
    TDataSetState stateAtOpen_ = TDataSetState::dsInactive;
    std::uint8_t mode_ = 0;
    bool activated_ = false;
    std::array<TDataSet*, 21> params_{};
};
