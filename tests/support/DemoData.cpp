/*
 * Supplies tests with a ledger, an open connection and a screen that records what it is asked to
 * show. The demo ledger is created once per process, and each DemoCopy works on a copy in its own
 * directory, so changes do not reach other tests. ScreenLog replaces the handlers for message
 * boxes, beeps and errors until it is destroyed.
 */
#include "tests/support/DemoData.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "framework/ui/Guard.h"
#include "ledger/DemoLedger.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/Database.h"
#include "platform/resources/Resources.h"
#include "tests/support/TestSupport.h"

namespace DemoData {

QString Ledger() {
    // Static, so that the directory outlives the calls and the file stays valid until the process
    // ends.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("demo.fdb"));
        DemoLedger::Create(file, QDate(2026, 5, 15));
        return file;
    }();
    return path;
}

QString Copy(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!QFile::copy(Ledger(), path)) {
        qFatal("cannot copy the demo ledger");
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

std::unique_ptr<Database> Connect(const QString& path) {
    auto database = std::make_unique<Database>();
    database->SetParams({"SERVER NAME=" + path});
    database->Open(QStringLiteral("SYSDBA"), QString());
    return database;
}

void LoadPictures() {
    // A static initialiser runs once, so repeated calls do not load and list the library again.
    static const bool loaded = [] {
        SetProgramDir(BinDir());
        LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        return true;
    }();
    Q_UNUSED(loaded);
}

}  // namespace DemoData

DemoCopy::DemoCopy()
    : home_(std::make_unique<ScopedSettingsHome>()), dir_(std::make_unique<QTemporaryDir>()) {
    db_ = DemoData::Connect(DemoData::Copy(*dir_));
}

DemoCopy::~DemoCopy() {
    // The connection must close before the directory holding its file is removed; the settings
    // home goes last.
    db_.reset();
    dir_.reset();
    home_.reset();
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        // Qt's key codes for Latin letters equal their upper-case characters: 'a' is sent as Key_A
        // with the text "a".
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

ScreenLog::ScreenLog() {
    DialogSeam::SetMessageBoxResponder([this](const DialogSeam::MessageBoxRequest& request) {
        boxes.append(request);
        return answer ? answer(request) : int(mrNo);
    });
    DialogSeam::SetBeepResponder([this](unsigned sound) { beeps.append(sound); });
    ErrorReporting::SetHandler([this](const std::exception& error) {
        // The program's own exceptions carry a QString message; others offer only what(), read as
        // UTF-8.
        const auto* own = dynamic_cast<const Exception*>(&error);
        errors.append(own ? own->message() : QString::fromUtf8(error.what()));
    });
}

ScreenLog::~ScreenLog() {
    DialogSeam::SetMessageBoxResponder({});
    DialogSeam::SetBeepResponder({});
    ErrorReporting::SetHandler({});
}
