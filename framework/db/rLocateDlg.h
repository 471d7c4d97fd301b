#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/data/DataSet.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class TDataSource;
class TField;
class TrBitBtn;
class TrDBGrid;

// The search form ("Поиск"): the field searched ("&Где:"), the string ("&Что:", with the
// strings searched before), case and occurrence, and the search loop that the user can stop
// with "Отмена". It lives for one search of TrLocateDlg.
class TrCommonFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit TrCommonFindDlg(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QComboBox* FieldBox;
    QLabel* Label2;
    QComboBox* ValueBox;
    QCheckBox* CaseSens;
    QCheckBox* FindAtEntry;
    TrBitBtn* OKBtn;
    TrBitBtn* CancelBtn;
    TrBitBtn* HelpBtn;
    QLabel* Animate;

    int HelpContext() const { return 10100; }

    // Fills the form. A grid whose data source shows another data set than `dataSet` makes the
    // grid's data set the one searched. `skipCurrent`: a continued search starts after the
    // current record (it stands on the last hit).
    void Setup(TrDBGrid* grid, TDataSet* dataSet, int maxBufferItems, const QString& lastField,
               const QString& lastValue, const QStringList& history, bool atEntry, bool newSearch,
               bool onlyVisible, bool ignoreCase, bool skipCurrent = false);

    TDataSet* SearchedDataSet() const { return dataSet_; }
    QStringList History() const;
    bool NewSearch() const { return newSearch_; }
    bool Searching() const { return searching_; }
    bool Cancelled() const { return cancelled_; }
    // The last search reached the end without a match.
    bool NotFound() const { return notFound_; }
    // The form has ended (with OK, Cancel or not found).
    bool Finished() const { return finished_; }

    // The "Найти" click: looks for the next record that matches and moves the data set there.
    void OKBtnClick();
    // "Отмена": stops a running search, else closes the form.
    void CancelBtnClick();
    // Leaving the string box: the string joins the history.
    void ValueBoxExit();

    // Does a field's display text match the string.
    static bool Matches(const QString& text, const QString& value, bool ignoreCase, bool atEntry);
    // The field types a search may use.
    static bool CanSearchField(const TField* field);

    // How many records are read and tested between two looks at the user's input.
    void SetRecordsPerStep(int count) { recordsPerStep_ = qMax(1, count); }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillFields(TrDBGrid* grid, bool onlyVisible);
    void UpdateButtons();
    void AddToHistory(const QString& text);
    void Finish(int result);
    void RequestHelp(int command, int context);

    QPointer<TDataSet> dataSet_;
    int maxBufferItems_ = 15;
    bool newSearch_ = true;
    bool skipCurrent_ = false;
    bool searching_ = false;
    bool cancelled_ = false;
    bool notFound_ = false;
    bool finished_ = false;
    bool autoStarted_ = false;
    int recordsPerStep_ = 100;
};

// The locate component: keeps the conditions and the history of strings between searches and
// runs find (a new search, with the form) and find next (on from the last hit, with the last
// conditions) on a data source or a grid. The history is kept per user under HistoryKey.
class TrLocateDlg : public QObject {
    Q_OBJECT
public:
    explicit TrLocateDlg(QObject* parent = nullptr);
    ~TrLocateDlg() override;

    TDataSource* DataSource() const;
    // Clears DBGrid.
    void SetDataSource(TDataSource* source);
    TrDBGrid* DBGrid() const { return grid_; }
    // Takes the grid's data source.
    void SetDBGrid(TrDBGrid* grid);

    bool OnlyVisible() const { return onlyVisible_; }
    void SetOnlyVisible(bool value);
    bool IgnoreCase() const { return ignoreCase_; }
    void SetIgnoreCase(bool value);
    bool AtEntry() const { return atEntry_; }
    void SetAtEntry(bool value);
    int MaxBufferItems() const { return maxBufferItems_; }
    // Negative values are ignored.
    void SetMaxBufferItems(int value);
    QAction* FindControl() const { return findControl_; }
    void SetFindControl(QAction* control);
    QAction* NextControl() const { return nextControl_; }
    void SetNextControl(QAction* control);
    // The settings key of the history (empty: not kept beyond the component).
    QString HistoryKey() const { return historyKey_; }
    void SetHistoryKey(const QString& key);

    bool HasSearched() const { return hasSearched_; }
    bool CanSearch() const { return canSearch_; }
    const QStringList& History() const { return history_; }
    QString LastField() const { return lastField_; }
    QString LastValue() const { return lastValue_; }
    TDataSet* LastDataSet() const { return lastDataSet_; }

    // Find (true) or find next (false).
    void Execute(bool newSearch);
    void UpdateState();

    // Told after every UpdateState (the frame enables its commands).
    std::function<void()> OnStateChange;
    // Sets up the form before it is shown (the records read per step in tests).
    std::function<void(TrCommonFindDlg&)> OnCreateDialog;

private:
    class Link;
    void LoadHistory();
    void SaveHistory() const;

    std::unique_ptr<Link> link_;
    QPointer<TrDBGrid> grid_;
    QPointer<QAction> findControl_;
    QPointer<QAction> nextControl_;
    QPointer<TDataSet> lastDataSet_;
    QString historyKey_;
    QStringList history_;
    QString lastField_;
    QString lastValue_;
    TBookmark lastBookmark_;
    bool hasSearched_ = false;
    bool canSearch_ = false;
    bool onlyVisible_ = true;
    bool ignoreCase_ = true;
    bool atEntry_ = false;
    int maxBufferItems_ = 15;
};
