#pragma once

#include <QDate>
#include <QObject>

class Database;

// Program-wide values of the ledger.
// The current working date: today at start, changed by the current-date dialog.
extern QDate CurrentDate;
// Set when a transaction is saved or deleted; the accounts window then refreshes.
extern bool BalancesChanged;

// The ledger data module: owns the connection and every data set of the ledger. It is created
// once, after the main window, and lives until the program ends.
class TDM1 : public QObject {
    Q_OBJECT
public:
    explicit TDM1(QObject* parent = nullptr);
    ~TDM1() override;

    Database* Vesk;

private:
    // Creation opens the ledger through the main window's open command; an error is reported
    // here and leaves the database not connected.
    void DM1Create();
};

// The one data module, null before it is created.
extern TDM1* DM1;
