// One trial balance for a period, as a user's run would do it: open the ledger (embedded), read
// CircleBalanceList for the balance accounts, print the totals and the time.
//   bench_trial_balance <ledger.fdb> <from yyyy-MM-dd> <to yyyy-MM-dd>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 4) {
        out << "Использование: bench_trial_balance <ledger.fdb> <с ГГГГ-ММ-ДД> <по ГГГГ-ММ-ДД>\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "trial");
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    db.setUserName("SYSDBA");
    db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
    if (!db.open()) {
        out << "Не удается открыть базу: " << db.lastError().text() << "\n";
        return 1;
    }
    const QDate from = QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate);
    const QDate to = QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
    const qint64 opened = timer.nsecsElapsed();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare("SELECT * FROM CircleBalanceList(?, ?, 1, 'B')");
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        out << query.lastError().text() << "\n";
        return 1;
    }
    double totals[6] = {0, 0, 0, 0, 0, 0};
    int rows = 0;
    while (query.next()) {
        for (int i = 0; i < 6; ++i) {
            totals[i] += query.value(2 + i).toDouble();
        }
        ++rows;
    }
    const qint64 done = timer.nsecsElapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << QString("%1 accounts; opening %2 / %3, turnover %4 / %5, closing %6 / %7\n")
               .arg(rows)
               .arg(totals[0], 0, 'f', 2)
               .arg(totals[1], 0, 'f', 2)
               .arg(totals[2], 0, 'f', 2)
               .arg(totals[3], 0, 'f', 2)
               .arg(totals[4], 0, 'f', 2)
               .arg(totals[5], 0, 'f', 2);
    out << QString("open %1 ms, trial balance %2 ms, peak memory %3 MB\n")
               .arg(opened / 1e6, 0, 'f', 1)
               .arg((done - opened) / 1e6, 0, 'f', 1)
               .arg(usage.ru_maxrss / 1024.0, 0, 'f', 1);
    return 0;
}
