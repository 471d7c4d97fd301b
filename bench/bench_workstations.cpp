// Workstations posting into one document of the demo ledger through a private loopback Firebird
// server while they, the server and the repair tool are killed, as a load-and-crash probe of the
// ledger:
//   bench_workstations [workstations] [seconds] [--no-kills]   (default 8 workstations, 60 s)
// Each workstation is a process of its own that inserts, updates and deletes entries of the same
// document on the same accounts, and writes down every step after its commit. Every few seconds
// one workstation is killed (SIGKILL) and another started in its place; halfway the server is
// killed and started again; meanwhile `vesk-admin check --repair` runs in turns. At the end every
// committed step must be in the ledger (a killed process's last step may have committed without
// its note: such a row is counted, not failed), the document's amount must equal its entries,
// and `vesk-admin check` must find nothing. Prints the figures; exits 1 when anything was lost.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <memory>
#include <vector>

#include "ledger/LedgerConnection.h"
#include "tests/support/FirebirdServer.h"

namespace {

QTextStream out(stdout);

// Chosen by the controller, passed to each workstation.
int kDocument = 0;
int kAccounts[3] = {};

// One workstation until `seconds` have passed: notes "I trid cents", "U trid cents" and
// "D trid" after each commit ("? trid" before an update or a delete); "R" for a refusal; "C trid"
// for a connection lost and made again while it changed that entry (0: while it inserted), whose
// commit may or may not have happened.
int worker(const QString& database, const QString& logPath, int seconds, quint32 seed) {
    const QString password = qEnvironmentVariable("VESK_BENCH_PASSWORD");
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return 2;
    }
    auto note = [&](const QByteArray& line) {
        if (log.write(line + '\n') != line.size() + 1) {
            ::_exit(2);
        }
    };
    QRandomGenerator random(seed);
    std::vector<int> mine;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<LedgerConnection> db;
    int current = 0;  // the entry being changed: when the server goes away, its fate is unknown
    auto lost = [&] {
        note("C " + QByteArray::number(current));
        db.reset();
        QThread::msleep(200);
    };
    while (clock.elapsed() < seconds * 1000LL) {
        current = 0;
        try {
            if (!db) {
                db = std::make_unique<LedgerConnection>(database, QStringLiteral("SYSDBA"),
                                                        password);
            }
            const int op = int(random.bounded(10));
            const qint64 cents = 1 + random.bounded(1000000);
            const QVariant amount = QVariant::fromValue(fb::Currency(cents * 100));
            if (op < 6 || mine.empty()) {
                const int d = int(random.bounded(3));
                LedgerQuery q = db->Prepare(QStringLiteral(
                    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES (?, "
                    "?, ?, ?, ?) RETURNING TRID"));
                q.Exec({QDate(2026, 5, 1 + int(random.bounded(15))), kAccounts[d],
                        kAccounts[(d + 1) % 3], amount, kDocument});
                q.Next();
                const int trid = q.Value(0).toInt();
                mine.push_back(trid);
                note(QByteArray("I ") + QByteArray::number(trid) + ' ' + QByteArray::number(cents));
            } else {
                const size_t at = size_t(random.bounded(quint32(mine.size())));
                const int trid = mine[at];
                current = trid;
                // Written ahead: a process killed before its note leaves this entry unknown.
                note("? " + QByteArray::number(trid));
                if (op < 8) {
                    LedgerQuery q = db->Prepare(
                        QStringLiteral("UPDATE TRANSACT SET AMOUNT = ? WHERE TRID = ?"));
                    q.Exec({amount, trid});
                    note(QByteArray("U ") + QByteArray::number(trid) + ' ' +
                         QByteArray::number(cents));
                } else {
                    LedgerQuery q =
                        db->Prepare(QStringLiteral("DELETE FROM TRANSACT WHERE TRID = ?"));
                    q.Exec({trid});
                    mine.erase(mine.begin() + qsizetype(at));
                    note(QByteArray("D ") + QByteArray::number(trid));
                }
            }
        } catch (const ELedgerError& e) {
            if (e.code() == 0 || e.sqlCode() == -902) {
                // The server went away: connect again once it is back.
                lost();
            } else {
                note("R " + e.message().toUtf8().left(200).replace('\n', ' '));
            }
        } catch (const Exception&) {
            lost();
        }
    }
    return 0;
}

struct Step {
    char kind;
    int trid;
    qint64 cents;
};

QString adminPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vesk-admin");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--worker")) {
        kDocument = args.value(5).toInt();
        for (int i = 0; i < 3; ++i) {
            kAccounts[i] = args.value(6 + i).toInt();
        }
        return worker(args.value(1), args.value(2), args.value(3).toInt(), args.value(4).toUInt());
    }
    const bool kills = !args.removeAll(QStringLiteral("--no-kills"));
    const int workstations = args.value(0, QStringLiteral("8")).toInt();
    const int seconds = args.value(1, QStringLiteral("60")).toInt();

    FirebirdServer server;
    const QString started = server.start();
    if (!started.isEmpty()) {
        out << "the server does not start: " << started << "\n";
        return 1;
    }
    // The demo ledger of a fixed day, its busiest accounts, a new document of that day.
    const QString path = server.dataFolder() + QStringLiteral("/load.fdb");
    {
        QProcess create;
        create.start(adminPath(), {QStringLiteral("create"), path, QStringLiteral("--demo"),
                                   QStringLiteral("--date"), QStringLiteral("15.05.2026")});
        if (!create.waitForFinished(600000) || create.exitCode() != 0) {
            out << "the demo ledger is not made: " << create.readAllStandardError() << "\n";
            return 1;
        }
    }
    const QString database = server.databaseName(path);
    {
        LedgerConnection db = server.connect(path, server.user(), server.password());
        if (!db.Connected()) {
            out << "the ledger cannot be opened\n";
            return 1;
        }
        LedgerQuery busiest = db.Prepare(QStringLiteral(
            "SELECT FIRST 3 A.ACCOUNT FROM ACCOUNT A WHERE A.ENABLED = '1' AND A.ACCOUNT < "
            "100000000 AND NOT EXISTS (SELECT 1 FROM ACCOUNT S WHERE S.ONLYACC = A.ACCOUNT AND "
            "S.ACCOUNT <> A.ACCOUNT) ORDER BY (SELECT COUNT(*) FROM TRANSACT T WHERE T.DEBET = "
            "A.ACCOUNT OR T.CREDIT = A.ACCOUNT) DESC"));
        busiest.Exec();
        for (int i = 0; i < 3 && busiest.Next(); ++i) {
            kAccounts[i] = busiest.Value(0).toInt();
        }
        kDocument = db.Scalar(QStringLiteral("INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES "
                                             "((SELECT MIN(DOCTID) FROM DOCTYPE), 'нагрузка', "
                                             "'2026-05-15') RETURNING DOCID"))
                        .toInt();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_BENCH_PASSWORD"), server.password());
    environment.insert(QStringLiteral("ISC_PASSWORD"), server.password());
    environment.insert(QStringLiteral("ISC_USER"), server.user());

    const QString folder = server.dataFolder();
    std::vector<std::unique_ptr<QProcess>> running;
    QStringList logs;
    auto launch = [&](int seconds_left) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment);
        const QString log = QStringLiteral("%1/ws-%2.log").arg(folder).arg(logs.size());
        logs << log;
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), database, log, QString::number(seconds_left),
                  QString::number(QRandomGenerator::global()->generate()),
                  QString::number(kDocument), QString::number(kAccounts[0]),
                  QString::number(kAccounts[1]), QString::number(kAccounts[2])});
        p->waitForStarted();
        return p;
    };
    for (int i = 0; i < workstations; ++i) {
        running.push_back(launch(seconds));
    }
    QElapsedTimer clock;
    clock.start();
    int clientKills = 0, serverKills = 0, repairs = 0, repairFailures = 0;
    QStringList repairErrors;
    qint64 nextKill = 5000;
    bool serverKilled = false;
    while (clock.elapsed() < seconds * 1000LL) {
        QProcess repair;
        repair.setProcessEnvironment(environment);
        repair.start(adminPath(), {QStringLiteral("check"), database, QStringLiteral("--repair")});
        repair.waitForFinished(120000);
        ++repairs;
        if (repair.exitCode() != 0) {
            ++repairFailures;
            repairErrors << QString::fromUtf8(repair.readAllStandardOutput() +
                                              repair.readAllStandardError())
                                .simplified();
        }
        if (kills && clock.elapsed() > nextKill) {
            nextKill += 5000;
            const size_t victim =
                size_t(QRandomGenerator::global()->bounded(quint32(running.size())));
            ::kill(pid_t(running[victim]->processId()), SIGKILL);
            running[victim]->waitForFinished();
            ++clientKills;
            const int left = seconds - int(clock.elapsed() / 1000);
            if (left > 0) {
                running[victim] = launch(left);
            }
        }
        if (kills && !serverKilled && clock.elapsed() > seconds * 500LL) {
            serverKilled = true;
            const QString again = server.crashAndRestart();
            if (!again.isEmpty()) {
                out << "the server does not start again: " << again << "\n";
                return 1;
            }
            ++serverKills;
        }
        QThread::msleep(1000);
    }
    for (auto& p : running) {
        p->waitForFinished(120000);
    }

    // What the notes say the ledger must hold.
    QHash<int, qint64> expected;  // trid -> cents
    QHash<int, bool> uncertain;   // the last step of a killed process: may lack its note
    int inserts = 0, updates = 0, deletes = 0, refusals = 0, reconnects = 0;
    QStringList refusalTexts;
    for (const QString& name : logs) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        int inFlight = 0;  // the entry of the last "?" without its step
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) {
                continue;  // after the last note
            }
            if (!line.startsWith("? ")) {
                inFlight = 0;
            }
            const QList<QByteArray> parts = line.split(' ');
            if (line.startsWith("? ")) {
                inFlight = parts[1].toInt();
            } else if (line.startsWith("I ")) {
                ++inserts;
                expected[parts[1].toInt()] = parts[2].toLongLong();
            } else if (line.startsWith("U ")) {
                ++updates;
                expected[parts[1].toInt()] = parts[2].toLongLong();
            } else if (line.startsWith("D ")) {
                ++deletes;
                expected.remove(parts[1].toInt());
            } else if (line.startsWith("R ")) {
                ++refusals;
                refusalTexts << QString::fromUtf8(line.mid(2));
            } else if (line.startsWith("C ")) {
                ++reconnects;
                uncertain[parts[1].toInt()] = true;
            }
        }
        uncertain[inFlight] = true;
    }
    LedgerConnection db = server.connect(path, server.user(), server.password());
    QHash<int, qint64> present;
    {
        LedgerQuery q =
            db.Prepare(QStringLiteral("SELECT TRID, AMOUNT FROM TRANSACT WHERE DOCUMENT = ?"));
        q.Exec({kDocument});
        while (q.Next()) {
            present[q.Value(0).toInt()] =
                q.Value(1).value<fb::ScaledNumber>().Rescaled(fb::kCurrencyScale).Units / 100;
        }
    }
    int lost = 0, wrong = 0, unnoted = 0;
    QStringList missing;
    for (auto i = expected.cbegin(); i != expected.cend(); ++i) {
        if (!present.contains(i.key())) {
            if (!uncertain.value(i.key())) {
                ++lost;
                missing << QString::number(i.key());
            }
        } else if (present[i.key()] != i.value() && !uncertain.value(i.key())) {
            ++wrong;
            missing << QString::number(i.key());
        }
    }
    for (auto i = present.cbegin(); i != present.cend(); ++i) {
        if (!expected.contains(i.key())) {
            ++unnoted;
        }
    }
    const QString amount =
        db.Scalar(QStringLiteral("SELECT IIF(D.AMOUNT = (SELECT COALESCE(SUM(T.AMOUNT), 0) FROM "
                                 "TRANSACT T WHERE T.DOCUMENT = D.DOCID), 'equal', 'DIFFERENT') "
                                 "FROM DOCUMENT D WHERE D.DOCID = ?"),
                  {kDocument})
            .toString()
            .trimmed();
    db.Close();
    // Postings of killed workstations rolled back still count in the capacity until a repair.
    QProcess finalRepair;
    finalRepair.setProcessEnvironment(environment);
    finalRepair.start(adminPath(), {QStringLiteral("check"), database, QStringLiteral("--repair")});
    finalRepair.waitForFinished(300000);
    const QString repaired =
        QString::fromUtf8(finalRepair.readAllStandardOutput() + finalRepair.readAllStandardError())
            .trimmed();
    QProcess check;
    check.setProcessEnvironment(environment);
    check.start(adminPath(), {QStringLiteral("check"), database});
    check.waitForFinished(300000);
    const QString checked =
        QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()).trimmed();

    out << workstations << " workstations, " << seconds << " s, one document on three accounts\n"
        << "  committed: " << inserts << " inserts, " << updates << " updates, " << deletes
        << " deletes; refused: " << refusals << "; reconnections: " << reconnects << "\n"
        << "  killed: " << clientKills << " workstations, " << serverKills << " server\n"
        << "  check --repair runs: " << repairs << ", failed: " << repairFailures << "\n"
        << "  entries noted " << expected.size() << ", in the ledger " << present.size()
        << ": lost " << lost << ", amount differs " << wrong
        << ", committed without a note (killed after the commit) " << unnoted << "\n"
        << "  document amount against its entries: " << amount << "\n"
        << "  vesk-admin check --repair at the end: " << repaired << "\n"
        << "  vesk-admin check: " << checked << "\n";
    for (const QString& e : refusalTexts.mid(0, 5)) {
        out << "  refusal: " << e << "\n";
    }
    for (const QString& e : repairErrors.mid(0, 5)) {
        out << "  repair failure: " << e << "\n";
    }
    const bool sound = lost == 0 && wrong == 0 && amount == QLatin1String("equal") &&
                       checked == QStringLiteral("Расхождений нет") && check.exitCode() == 0;
    if (!sound) {
        // The notes stay for a look at what happened to each entry named.
        const QString kept = QStringLiteral("/tmp/vesk-workstations-%1").arg(getpid());
        QDir().mkpath(kept);
        for (const QString& name : logs) {
            QFile::copy(name, kept + "/" + QFileInfo(name).fileName());
        }
        out << "  entries lost or changed: " << missing.join(' ') << "; notes kept in " << kept
            << "\n";
    }
    out << (sound ? "nothing lost\n" : "FAILED\n");
    return sound ? 0 : 1;
}
