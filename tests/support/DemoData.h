#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "framework/ui/Dialogs.h"

class Database;
class QTemporaryDir;
class ScopedSettingsHome;
class QWidget;

// The demo ledger for tests of windows and controls: made once per test program (as on 15 May
// 2026), copied for a test that writes to it.
namespace DemoData {

// The demo ledger's file; made at the first call.
QString Ledger();
// A copy of the demo ledger in `dir`.
QString Copy(const QTemporaryDir& dir, const QString& name = QStringLiteral("demo.fdb"));
// A database connected to the file as SYSDBA (embedded).
std::unique_ptr<Database> Connect(const QString& path);
// Loads the program's resource library (the pictures), once.
void LoadPictures();

}  // namespace DemoData

// A copy of the demo ledger, connected, with per-user settings of its own, for one test.
class DemoCopy {
public:
    DemoCopy();
    ~DemoCopy();
    Database* db() const { return db_.get(); }

private:
    std::unique_ptr<ScopedSettingsHome> home_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
};

// Types the text into the widget key by key, as a keyboard does (any characters, Cyrillic
// too, unlike QTest::keyClicks).
void TypeText(QWidget* widget, const QString& text);

// What the message boxes, sounds and error reports of the program were while it lives; the
// message boxes are answered by `answer` (No when not set).
class ScreenLog {
public:
    ScreenLog();
    ~ScreenLog();
    ScreenLog(const ScreenLog&) = delete;
    ScreenLog& operator=(const ScreenLog&) = delete;

    std::function<int(const DialogSeam::MessageBoxRequest&)> answer;
    QList<DialogSeam::MessageBoxRequest> boxes;
    QList<unsigned> beeps;
    QStringList errors;
};
