/*
 * Gives grid tests a demo ledger, short-lived connections to it and scripted dialog answers. The
 * ledger is built at first use in one temporary folder, which also takes the numbered copies.
 * Scalar() and Exec() open a connection per call, while Responders hooks into the application's
 * dialogs and error reporting for its lifetime.
 */
#include "tests/support/GridTestSupport.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "framework/ui/Guard.h"
#include "ledger/DemoLedger.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"

namespace GridTest {

namespace {

// Made at first use and removed at program exit, so the ledgers in it stay valid for every test.
QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

}  // namespace

QString DemoLedger() {
    static const QString path = [] {
        const QString file = Folder().filePath(QStringLiteral("demo.fdb"));
        // DemoLedger:: means the one from ledger/DemoLedger.h: a name before "::" is not looked up
        // as a function. If Create() throws, path stays uninitialized and the next call tries
        // again.
        DemoLedger::Create(file, QDate(2026, 5, 15));
        return file;
    }();
    return path;
}

QString DemoLedgerCopy() {
    static int copies = 0;
    // The counter gives copy1.fdb, copy2.fdb and so on, since QFile::copy() refuses an existing
    // name.
    const QString path = Folder().filePath(QStringLiteral("copy%1.fdb").arg(++copies));
    if (!QFile::copy(DemoLedger(), path)) {
        qFatal("cannot copy the demo ledger");
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

std::unique_ptr<Database> Connect(const QString& path) {
    auto database = std::make_unique<Database>();
    database->SetParams({QStringLiteral("SERVER NAME=") + path});
    database->Open(QStringLiteral("SYSDBA"), QString());
    return database;
}

QVariant Scalar(const QString& path, const QString& sql) {
    auto database = Connect(path);
    // Declared after database, result is destroyed before the connection it came from.
    TSqlResult result = database->Run(sql, {}, TSqlAccess::Read);
    return result.next() ? result.value(0) : QVariant();
}

void Exec(const QString& path, const QString& sql) {
    Connect(path)->Run(sql);
}

// The handlers capture this, so the object must stay where it is while they are set.
Responders::Responders(DialogSeam::ModalResponder modal, DialogSeam::MessageBoxResponder boxes) {
    DialogSeam::SetModalResponder(std::move(modal));
    DialogSeam::SetMessageBoxResponder(
        [this, answer = std::move(boxes)](const DialogSeam::MessageBoxRequest& request) {
            this->boxes.append(request);
            return answer ? answer(request) : int(mrOk);
        });
    ErrorReporting::SetHandler([this](const std::exception& error) {
        const auto* own = dynamic_cast<const Exception*>(&error);
        errors.append(own ? own->message() : QString::fromLocal8Bit(error.what()));
    });
}

Responders::~Responders() {
    // Empty functions are set, not the earlier ones: a nested Responders would leave the outer one
    // without its handlers.
    DialogSeam::SetModalResponder({});
    DialogSeam::SetMessageBoxResponder({});
    ErrorReporting::SetHandler({});
}

}  // namespace GridTest
