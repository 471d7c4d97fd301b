// Field values: what typed text becomes for every kind of field and which Russian error bad text
// gets, the display texts of money, dates and number pictures, and long texts that travel to the
// server and back unchanged.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

// Each test row works on a ledger file of its own: init() makes a fresh copy, fills it and
// connects db_, and cleanup() takes it all down again. The tests then open one table with
// openTable(), put a record in edit mode, push a value or text through a TField and compare what
// the field gives back.
class TestField : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    // Owns the directory on disk that holds the ledger copy at path_; destroying it deletes the
    // files, so the connection in db_ has to go first.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<Database> db_;

    // The table gets a plain pointer to db_, so it must be destroyed before cleanup() resets the
    // connection. Ordering by the key field makes the record a test edits right after opening
    // predictable.
    std::unique_ptr<TTable> openTable(const QString& name, const QString& order) {
        auto t = std::make_unique<TTable>();
        t->SetName(name);
        t->SetDatabase(db_.get());
        t->SetTableName(name);
        t->SetIndexFieldNames(order);
        t->Open();
        return t;
    }

private slots:
    // The number, money and date texts expected below follow Russian conventions: decimal comma,
    // no-break space between groups, day before month.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Qt Test calls this before each data row, not once per function, so no row sees edits left
    // behind by an earlier one.
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = TestLedger::FreshCopy(*dir_);
        {
            // The small ledger is written through a raw connection that is closed again before db_
            // connects to the same file.
            LedgerConnection raw = TestLedger::Open(path_);
            QVERIFY(SmallLedger::Fill(raw));
            TestLedger::Close(raw);
        }
        db_ = std::make_unique<Database>();
        TestLedger::Connect(*db_, path_);
    }

    void cleanup() {
        // The order matters: the connection lets go of the file before the temporary directory
        // removes it.
        db_.reset();
        dir_.reset();
        home_.reset();
    }

    // An empty error column means the text is accepted and value is what the field must then hold.
    // With an error given, value is not looked at.
    void textBecomesValue_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        // An invalid variant. In the empty-text row it is the expected result, which sets an empty
        // field apart from one holding 0.
        const QVariant none;
        QTest::newRow("16-bit") << "TRANSACT"
                                << "FACTOR"
                                << "-1" << QVariant(-1) << "";
        QTest::newRow("16-bit, blanks around") << "TRANSACT"
                                               << "FACTOR"
                                               << " 1 " << QVariant(1) << "";
        QTest::newRow("16-bit, empty is null") << "TRANSACT"
                                               << "FACTOR"
                                               << "" << none << "";
        // 40000 is a proper integer but above 32767, so the message names the range instead of
        // calling the text no number.
        QTest::newRow("16-bit, too large")
            << "TRANSACT"
            << "FACTOR"
            << "40000" << none
            << "Значение 40000 вне допустимого диапазона поля 'FACTOR' (от -32768 до 32767)";
        QTest::newRow("16-bit, not a number")
            << "TRANSACT"
            << "FACTOR"
            << "один" << none << "Значение 'один' не является целым числом (поле 'FACTOR')";
        QTest::newRow("integer, grouped") << "TRANSACT"
                                          << "DEBET"
                                          << "5 001" << QVariant(5001) << "";
        // A fraction is not rounded to 50 or 51; for an integer field it fails with the same
        // message as letters do.
        QTest::newRow("integer, fraction")
            << "TRANSACT"
            << "DEBET"
            << "50,5" << none << "Значение '50,5' не является целым числом (поле 'DEBET')";
        QTest::newRow("integer, beyond 32 bits")
            << "TRANSACT"
            << "DEBET"
            << "3000000000" << none
            << "Значение 3000000000 вне допустимого диапазона поля 'DEBET' (от -2147483648 до "
               "2147483647)";
        QTest::newRow("money, decimal comma") << "TRANSACT"
                                              << "AMOUNT"
                                              << "1 234,56" << QVariant(1234.56) << "";
        // The decimal point is taken as well as the comma, although the locale uses the comma.
        QTest::newRow("money, decimal point") << "TRANSACT"
                                              << "AMOUNT"
                                              << "1234.56" << QVariant(1234.56) << "";
        QTest::newRow("money, negative") << "TRANSACT"
                                         << "AMOUNT"
                                         << "-0,01" << QVariant(-0.01) << "";
        QTest::newRow("money, letters")
            << "TRANSACT"
            << "AMOUNT"
            << "12,3р" << none << "Значение '12,3р' не является числом (поле 'AMOUNT')";
        QTest::newRow("date, short format") << "TRANSACT"
                                            << "TRDATE"
                                            << "15.01.2026" << QVariant(QDate(2026, 1, 15)) << "";
        QTest::newRow("date, ISO") << "TRANSACT"
                                   << "TRDATE"
                                   << "2026-01-15" << QVariant(QDate(2026, 1, 15)) << "";
        QTest::newRow("date, two-digit year") << "TRANSACT"
                                              << "TRDATE"
                                              << "15.01.26" << QVariant(QDate(2026, 1, 15)) << "";
        // A day past the end of the month is an error and does not roll over into March.
        QTest::newRow("date, no such day")
            << "TRANSACT"
            << "TRDATE"
            << "31.02.2026" << none << "Значение '31.02.2026' не является датой (поле 'TRDATE')";
        // Twenty Cyrillic letters take 40 bytes in UTF-8 and still fit a size of 20, so the limit
        // counts characters; the next row goes over it by one.
        QTest::newRow("text at its size")
            << "DOCUMENT"
            << "NUMBER" << QString(20, QChar(0x416)) << QVariant(QString(20, QChar(0x416))) << "";
        QTest::newRow("text beyond its size") << "DOCUMENT"
                                              << "NUMBER" << QString(21, QChar(0x416)) << none
                                              << "Текст поля 'NUMBER' длиннее 20 символов";
    }

    // Bad text is refused and the field keeps what it had.
    void textBecomesValue() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        // The key field for the index order depends on the table, so a data row for a third table
        // needs its key added here.
        auto t = openTable(table, table == u"TRANSACT" ? "TRID" : "DOCID");
        t->Edit();
        TField* f = t->FieldByName(field);
        // Taken before the text is set, so that a refused text can be shown to have left the old
        // value alone.
        const QVariant before = f->Value();
        const QString got = ErrorOf([&] { f->SetText(text); });
        if (error.isEmpty()) {
            QCOMPARE(got, QStringLiteral("(no error)"));
            // QCOMPARE on two doubles allows for rounding, which comparing variants would not, so
            // amounts such as 1234.56 go through AsFloat().
            if (value.typeId() == QMetaType::Double) {
                QCOMPARE(f->AsFloat(), value.toDouble());
            } else {
                QCOMPARE(f->Value(), value);
            }
        } else {
            QCOMPARE(got, error);
            QCOMPARE(f->Value(), before);
        }
        t->Cancel();
    }

    // display is the text for showing the value and edit the text offered for typing. An empty
    // format leaves the field to its default look, and money switches the currency look on.
    void displayTexts_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("money");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("edit");
        const QString nbsp(QChar(0x00A0));
        const QString rub = nbsp + QChar(0x20BD);  // the locale's currency sign
        // Grouping and the currency sign belong to the display text; the edit text for 1234.5 is
        // plain "1234,50".
        QTest::newRow("money") << "AMOUNT"
                               << "" << true << QVariant(1234.5) << "1" + nbsp + "234,50" + rub
                               << "1234,50";
        // Shown rounded to kopecks; the edit text keeps the amount, so writing it back changes
        // nothing.
        QTest::newRow("money, four decimals round")
            << "AMOUNT"
            << "" << true << QVariant(0.125) << "0,13" + rub << "0,125";
        // Money is padded to two decimals in the edit text too, so -7 becomes "-7,00", while 0.125
        // above keeps its third decimal.
        QTest::newRow("money, negative")
            << "AMOUNT"
            << "" << true << QVariant(-7.0) << "-7,00" + rub << "-7,00";
        // The comma and point in the picture are placeholders for the locale's group and decimal
        // marks. 1234567.891 shows two decimals, and the edit text keeps all three.
        QTest::newRow("picture with groups")
            << "AMOUNT"
            << "#,##0.00" << false << QVariant(1234567.891) << "1" + nbsp + "234" + nbsp + "567,89"
            << "1234567,891";
        QTest::newRow("picture, two digits") << "FACTOR"
                                             << "00" << false << QVariant(1) << "01"
                                             << "1";
        // Sections are split by semicolons, and the third one serves zero: 0 shows as "-" but is
        // still edited as "0".
        QTest::newRow("picture, zero section") << "FACTOR"
                                               << "0;-0;-" << false << QVariant(0) << "-"
                                               << "0";
        QTest::newRow("date") << "TRDATE"
                              << "" << false << QVariant(QDate(2026, 3, 1)) << "01.03.2026"
                              << "01.03.2026";
    }

    void displayTexts() {
        QFETCH(QString, field);
        QFETCH(QString, format);
        QFETCH(bool, money);
        QFETCH(QVariant, value);
        QFETCH(QString, display);
        QFETCH(QString, edit);
        auto t = openTable("TRANSACT", "TRID");
        TField* f = t->FieldByName(field);
        f->SetDisplayFormat(format);
        f->SetCurrency(money);
        t->Edit();
        f->SetValue(value);
        QCOMPARE(f->DisplayText(), display);
        QCOMPARE(f->Text(), edit);
        t->Cancel();
    }

    // A long note with line breaks and Cyrillic text reaches the server and comes back whole.
    void longTextRoundTrip() {
        // Both %1 marks in a line take the same number, and the lone percent sign before the line
        // break stays as it is. The 400 lines come to about 17,000 characters.
        QString note;
        for (int i = 0; i < 400; ++i) {
            note += QStringLiteral("Строка %1: оплата по счету «№ %1» — 100 %\n").arg(i);
        }
        {
            // The inner block destroys this table after Post(), so the check below reads the note
            // through a newly opened one and not from the record just edited.
            auto docs = openTable("DOCUMENT", "DOCID");
            QVERIFY(docs->Locate("DOCID", {2}));
            QCOMPARE(docs->FieldByName("DESCRIPT")->DataType(), TFieldType::ftMemo);
            docs->Edit();
            docs->FieldByName("DESCRIPT")->SetAsString(note);
            docs->Post();
        }
        auto again = openTable("DOCUMENT", "DOCID");
        QVERIFY(again->Locate("DOCID", {2}));
        QCOMPARE(again->FieldByName("DESCRIPT")->AsString(), note);
        // Record 1 has no note and must still read as null, which shows that the post touched the
        // located record and that a missing memo is not turned into empty text.
        QVERIFY(again->Locate("DOCID", {1}));
        QVERIFY(again->FieldByName("DESCRIPT")->IsNull());
    }

    // The characters a control typing into the field may let through, for every kind.
    void typedCharacters_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("refused");
        QTest::newRow("16-bit") << "TRANSACT"
                                << "FACTOR" << false << "+-0123456789"
                                << ",.eE aя/:";
        // Blanks are refused here although SetText() takes "5 001": the check on single typed
        // characters is stricter than the one on a whole text.
        QTest::newRow("integer") << "TRANSACT"
                                 << "DEBET" << false << "+-0123456789"
                                 << ",.e x";
        QTest::newRow("number") << "DOCTYPE"
                                << "LASTNUMBER" << false << "+-0123456789,.eE"
                                << " xр";
        // With the currency flag on, the exponent letters that a plain number accepts are refused.
        QTest::newRow("money") << "TRANSACT"
                               << "AMOUNT" << true << "+-0123456789,."
                               << "eE xр";
        // Colon and blank are let through because a date field may also carry a time.
        QTest::newRow("date") << "TRANSACT"
                              << "TRDATE" << false << "0123456789./-: "
                              << "a,я+";
        // Nothing is listed as refused for text and memo, so the second loop in the test has no
        // work for them.
        QTest::newRow("text") << "DOCUMENT"
                              << "NUMBER" << false << "Ая №-/ 0.,+"
                              << "";
        QTest::newRow("memo") << "DOCUMENT"
                              << "DESCRIPT" << false << "Ая\n \t«»"
                              << "";
    }

    void typedCharacters() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, money);
        QFETCH(QString, accepted);
        QFETCH(QString, refused);
        auto t = openTable(table, table == u"TRANSACT"  ? "TRID"
                                  : table == u"DOCTYPE" ? "DOCTID"
                                                        : "DOCID");
        TField* f = t->FieldByName(field);
        f->SetCurrency(money);
        // Characters are checked one at a time, without regard to position: a minus sign is valid
        // by itself, wherever it would land in the text.
        for (QChar c : accepted) {
            QVERIFY2(f->IsValidChar(c), qPrintable(QString(c)));
        }
        for (QChar c : refused) {
            QVERIFY2(!f->IsValidChar(c), qPrintable(QString(c)));
        }
    }
};

QTEST_GUILESS_MAIN(TestField)
#include "tst_field.moc"
