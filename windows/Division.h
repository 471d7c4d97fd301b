#pragma once

#include "windows/DBBlank.h"

class TDBComboBox;
class TDBEdit;
class TDBSpinEdit;

// The card of one division of the chart of accounts: its kind, number and name; a new
// division is offered the next free number of the chosen kind.
class TFormDivision : public TFormDBBlank {
    Q_OBJECT
public:
    explicit TFormDivision(QWidget* owner);

    TDBComboBox* DBComboBox1;
    TDBSpinEdit* DBEdit1;
    TDBEdit* DBEdit2;

    // The kind was chosen: a new division takes the next number of that kind.
    void DBComboBox1Change();
};
