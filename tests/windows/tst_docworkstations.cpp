// Two workstations on one ledger through a real Firebird server (private, on loopback): the
// program, logged in through its login dialog, and a colleague's connection. A document the
// colleague is changing cannot be saved from the card: the user gets the clear lock message and
// keeps the card with what was typed; saved again once the colleague is done, it goes through.
// Documents of one type saved at the same moment on both get different numbers.
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTest>
#include <functional>
#include <memory>

#include "app/Main.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBConnect.h"
#include "framework/db/DBEdits.h"
#include "framework/db/rDBGrid.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Profiles.h"
#include "platform/data/Table.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/LedgerProgram.h"
#include "tests/support/TestData.h"
#include "tests/support/TestSupport.h"
#include "windows/Document.h"
#include "windows/LedgerCards.h"
#include "windows/ListDoc.h"
#include "windows/PayOrder.h"
#include "windows/Tran.h"

using AppTest::Answers;

namespace {

const QDate kToday(2026, 5, 15);

}  // namespace

class TestDocWorkstations : public QObject {
    Q_OBJECT

    ModuleHandle library_ = 0;
    std::unique_ptr<FirebirdServer> server_;
    QString path_;

    // A colleague's workstation: a connection of its own through the server.
    std::unique_ptr<Database> colleague() {
        auto db = std::make_unique<Database>();
        db->SetParams({"SERVER NAME=" + server_->databaseName(path_)});
        db->Open(server_->user(), server_->password());
        return db;
    }

    // The program logged in through the server, with a short lock wait: the lock message comes
    // after a second.
    struct Program : AppTest::LedgerProgram {
        Program(const FirebirdServer& server, const QString& path)
            : AppTest::LedgerProgram(QStringLiteral("Сервер"), server.password(), kToday,
                                     [&server, path] { saveProfile(server, path); }) {}
        static void saveProfile(const FirebirdServer& server, const QString& path) {
            TProfile profile;
            profile.Name = QStringLiteral("Сервер");
            profile.Driver = QStringLiteral("INTRBASE");
            profile.Params = {"SERVER NAME=" + server.databaseName(path), "USER NAME=SYSDBA",
                              "LOCK TIMEOUT=1"};
            Profiles::Save(profile);
        }
        TFormListDoc* documents() { return showDocuments(true); }
    };

private slots:
    void initTestCase() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        RegisterLedgerCards();
        library_ = AppTest::StartProgramTests();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        server_ = std::make_unique<FirebirdServer>();
        const QString started = server_->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        path_ = QDir(server_->dataFolder()).filePath("demo.fdb");
        QVERIFY(QFile::copy(GridTest::DemoLedger(), path_));
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner));
    }
    void cleanupTestCase() {
        server_.reset();
        if (library_) {
            FreeResourceLibrary(library_);
        }
    }

    void documentHeldByAColleague() {
        Program p(*server_, path_);
        TFormListDoc* window = p.documents();
        QVERIFY(window);
        TDM1& dm = *p.dataModule;
        QVERIFY(!dm.Document->IsEmpty());
        const int docId = dm.Document->FieldByName("DOCID")->AsInteger();

        std::unique_ptr<Database> other = colleague();
        other->StartTransaction();
        TestData::Exec(
            *other, QString("UPDATE DOCUMENT SET DESCRIPT = 'Исправлено коллегой' WHERE DOCID = %1")
                        .arg(docId));

        const QString typed = QStringLiteral("Уточнено назначение платежа");
        int attempts = 0;
        p.cards = [&](QDialog& shown) -> int {
            auto* card = dynamic_cast<TFormDocument*>(&shown);
            if (!card) {
                return int(mrCancel);
            }
            card->Descript->setFocus();
            card->Descript->setPlainText(typed);
            card->BitBtn1->click();
            ++attempts;
            // Refused: the card is still there, with what was typed.
            if (card->result() != 0 || !card->isVisible() ||
                card->Descript->toPlainText() != typed) {
                qWarning("the refused card did not keep its input");
                return card->result();
            }
            // The colleague finishes without saving; the same save now goes through.
            other->Rollback();
            card->BitBtn1->click();
            ++attempts;
            return card->result();
        };
        QVERIFY(p.form->AEdit->isEnabled());
        p.form->AEdit->trigger();
        QCOMPARE(attempts, 2);
        QCOMPARE(p.answers.reports.size(), 1);
        QVERIFY2(p.answers.reports[0].startsWith(
                     "Запись изменена или заблокирована другим пользователем."),
                 qPrintable(p.answers.reports[0]));
        QCOMPARE(TestData::Scalar(
                     *other, QString("SELECT DESCRIPT FROM DOCUMENT WHERE DOCID = %1").arg(docId))
                     .toString(),
                 typed);
    }

    // The colleague's new payment order is still uncommitted while the program saves one of
    // the same type: each gets its own number, and the type's last number counts both.
    void twoNewDocumentsOfOneType() {
        Program p(*server_, path_);
        TFormListDoc* window = p.documents();
        QVERIFY(window);
        TDM1& dm = *p.dataModule;
        QVERIFY(dm.DocType->Locate("NAME", {QStringLiteral("Платежное поручение")}));
        const int type = dm.DocType->FieldByName("DOCTID")->AsInteger();

        std::unique_ptr<Database> other = colleague();
        other->StartTransaction();
        TestData::Exec(*other, QString("INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (%1, "
                                       "NULL, '2026-05-15')")
                                   .arg(type));
        const QString theirs =
            TestData::Scalar(*other,
                             QString("SELECT MAX(DOCID) FROM DOCUMENT WHERE TYPE = %1").arg(type))
                .toString();
        const QString theirNumber =
            TestData::Scalar(*other,
                             QString("SELECT NUMBER FROM DOCUMENT WHERE DOCID = %1").arg(theirs))
                .toString();

        QString proposed;
        p.cards = [&](QDialog& shown) -> int {
            if (auto* card = dynamic_cast<TFormDocument*>(&shown)) {
                proposed = card->NumberDoc->text();
                card->BitBtn1->click();
                return card->result();
            }
            // The payment details and the first transaction are left for later.
            return int(mrCancel);
        };
        p.form->AInsert->trigger();
        other->Commit();
        QCOMPARE(p.answers.reports, QStringList());
        const QString ours = dm.Document->FieldByName("NUMBER")->AsString();
        QVERIFY(!ours.isEmpty());
        QVERIFY2(ours != theirNumber, qPrintable(ours + " twice"));
        QCOMPARE(TestData::Scalar(*other, QString("SELECT COUNT(*) FROM DOCUMENT WHERE TYPE = %1 "
                                                  "AND NUMBER IN ('%2', '%3')")
                                              .arg(type)
                                              .arg(ours, theirNumber))
                     .toInt(),
                 2);
        QCOMPARE(TestData::Scalar(*other, QString("SELECT CAST(LASTNUMBER AS INTEGER) FROM "
                                                  "DOCTYPE WHERE DOCTID = %1")
                                              .arg(type))
                     .toInt(),
                 std::max(ours.toInt(), theirNumber.toInt()));
        // The card proposed what the ledger knew when it opened; the server gave the next free.
        QVERIFY(!proposed.isEmpty());
    }
};

QTEST_MAIN(TestDocWorkstations)
#include "tst_docworkstations.moc"
