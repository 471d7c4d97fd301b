#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <array>

#include "platform/data/DataSet.h"

class QAction;
class QComboBox;
class QGroupBox;
class QToolButton;
class TrBitBtn;

// The base of the selection dialogs that narrow a window's data set by a filter expression. The
// descendant builds SelectionFilter and SelectionText; the base applies the expression to the
// data set of the filter button's action, asks what to do when nothing matches, shows on the
// button (and its menu item) whether a selection is in force, and puts BaseFilter back when the
// selection is cancelled or the dialog is freed. The dialog lives on between uses while its
// selection is in force, so that reopening it shows the last conditions.
class TFormFilter : public QDialog {
    Q_OBJECT
public:
    // CreateFilterDialog: the filter button (its action names the data source), the data set's
    // own filter and up to 21 parameters (as for the cards); more raise ERangeError.
    TFormFilter(QWidget* owner, QToolButton* filterButton, const QString& baseFilter,
                const QList<TDataSet*>& params = {});
    // FormDestroy: a selection still in force is removed.
    ~TFormFilter() override;

    TrBitBtn* BBFilter;
    TrBitBtn* BitBtn2;
    TrBitBtn* BitBtn3;
    TrBitBtn* BitBtn1;
    QGroupBox* GroupBox1;
    // «Недавние»: the last selections made with this dialog, newest first, by description.
    QComboBox* RecentBox;
    QToolButton* FilterButton;
    // The filter command's menu item; its mark follows the button.
    QAction* FilterItem = nullptr;
    QString BaseFilter;
    QString SelectionFilter;
    QString SelectionText;
    // The parts of SelectionFilter in order, each with the name the user knows it by: the first
    // alone, then each next one "AND(...)" added, so that the first k of them are a filter too.
    struct TCondition {
        QString filter;
        QString name;
    };
    QList<TCondition> Conditions;
    // Adds a condition to Conditions and SelectionFilter.
    void AddCondition(const QString& filter, const QString& name);
    // Starts SelectionFilter, SelectionText and Conditions anew.
    void ClearSelection();

    // Which condition leaves no record: the conditions are applied one after another and the
    // first after which the data set is empty is named; -1 when none (the data changed). The
    // selection's filter is in force again afterwards.
    int EmptyingCondition();
    // The answer to «Почему?» for that condition, in Russian.
    QString WhyEmpty(int condition) const;

    // The filter button exists, its action has a data source, and that has a data set.
    bool HasDataSet() const;
    // The data set the dialog filters (the one of the filter action when it was created).
    TDataSet* FilteredDataSet() const;
    TDataSet* Param(int index) const { return params_.at(index); }

    // "Выбрать": descendants build SelectionFilter and SelectionText and then call this.
    virtual void BBFilterClick();
    // "Отменить": the base filter is back, the button up.
    virtual void BitBtn2Click();
    // The button shows whether a selection is in force; "Отменить" follows it.
    void FormActivate();
    // The button (and the menu item) down or up.
    void SetFilterDown(bool down);
    bool FilterDown() const;

    // A selection is in force: the data set's filter is not the base one.
    bool SelectionInForce() const;

    // How many selections the dialog keeps for the user.
    static constexpr int kRecentCount = 10;
    // The recent selections as kept in the settings store: description and conditions.
    struct TRecent {
        QString text;
        QString state;
    };
    QList<TRecent> Recent() const;
    // The settings key of the dialog's recent selections.
    QString RecentKey() const;
    // A recent selection chosen: its conditions go into the controls.
    void RecentBoxChange(int index);

protected:
    // Lays the group box and the buttons out on a client area of that size.
    void PlaceControls(int width, int height);
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    // The filter applied: its text set and switched on when it is not blank.
    static void ApplyFilter(TDataSet& dataSet, const QString& filter);
    // The conditions of the controls as a text ("name=value;..."), and back; a descendant that
    // keeps recent selections gives both and calls LoadRecent once its controls are made.
    virtual QString SaveState() const { return QString(); }
    virtual void RestoreState(const QString& state) { Q_UNUSED(state); }
    void LoadRecent();
    // The selection just made heads the recent ones (an equal one moves up).
    void RememberSelection();

private:
    void removeSelection();

    // Guarded: the data module may go before a dialog its window did not free.
    QPointer<TDataSet> dataSet_;
    class TrLabel* recentLabel_ = nullptr;
    std::array<TDataSet*, 21> params_{};
};
