#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "framework/ui/Dialogs.h"

class Database;

// What the grid tests share: the demo ledger, made once per test program, and scoped answers
// to the dialogs and message boxes the grid opens.
namespace GridTest {

// The demo ledger as on 15 May 2026 (made at the first call); tests only read it.
QString DemoLedger();
// A copy of the demo ledger under a new name, for a test that changes data.
QString DemoLedgerCopy();
// A connection to a ledger file (embedded, SYSDBA).
std::unique_ptr<Database> Connect(const QString& path);
// The first column of the first row of a select on the ledger file, on a connection of its own
// (null without a row).
QVariant Scalar(const QString& path, const QString& sql);
// Runs a statement on the ledger file on a connection of its own.
void Exec(const QString& path, const QString& sql);

// Answers modal dialogs (and message boxes, which are also logged) while it lives.
class Responders {
public:
    explicit Responders(DialogSeam::ModalResponder modal,
                        DialogSeam::MessageBoxResponder boxes = {});
    ~Responders();
    Responders(const Responders&) = delete;
    Responders& operator=(const Responders&) = delete;

    QList<DialogSeam::MessageBoxRequest> boxes;
    // The messages of the errors reported to the application's error handler.
    QStringList errors;
};

}  // namespace GridTest
