// The stored input masks of document numbers as QLineEdit masks: the characters' meanings,
// literals kept or dropped, and which stored texts fit.
#include <QLineEdit>
#include <QTest>

#include "framework/ui/EditMask.h"

// Checks how EditMask reads a stored mask made of three fields: the mask characters, a flag for
// keeping literals and a blank character. Two tables drive the conversion to a QLineEdit mask and
// the test whether a stored text fits. The last test sends a value through a real QLineEdit, so
// that the converted mask, the text the box shows and the text to be stored are seen to agree.
class TestEditMask : public QObject {
    Q_OBJECT

private slots:
    // The two notations give 0 and 9 opposite meanings: the stored 0 is a required digit and
    // becomes Qt's 9, while the stored 9 is optional and becomes Qt's 0.
    void toInputMask_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("input");
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("optional digits") << "999999;0;_"
                                         << "000000;_";
        QTest::newRow("required digits, literal") << "000-000;1;_"
                                                  << "999-999;_";
        QTest::newRow("letters and case") << ">LL<l-aA;1;*"
                                          << ">AA<a-nN;*";
        // Without the other fields the blank falls back to "_". The pair "<>" ends case
        // conversion, which Qt writes as "!".
        QTest::newRow("any character, case off") << "Cc<>C"
                                                 << "Xx!X;_";
        // N, H and # are plain literals in the stored mask but special to Qt, so they gain a
        // backslash; the escaped 0 keeps its own.
        QTest::newRow("escaped and Qt-special literals") << "\\0N-H#;1;_"
                                                         << "\\0\\N-\\H#;_";
        // A box's mask cannot hold a literal ";": none is applied.
        QTest::newRow("escaped separator") << "00\\;00;1; "
                                           << "";
    }
    void toInputMask() {
        QFETCH(QString, mask);
        QFETCH(QString, input);
        QCOMPARE(EditMask::ToInputMask(mask), input);
    }

    void fits_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("no mask") << ""
                                 << "что угодно" << true;
        QTest::newRow("optional, shorter") << "999999;0;_"
                                           << "12" << true;
        QTest::newRow("optional, a letter") << "999999;0;_"
                                            << "12a" << false;
        QTest::newRow("optional, too long") << "999999;0;_"
                                            << "1234567" << false;
        QTest::newRow("required, complete") << "000-000;1;_"
                                            << "123-456" << true;
        QTest::newRow("required, short") << "000-000;1;_"
                                         << "12-" << false;
        // With flag 0 the text is stored without the hyphen, so six digits already fill the mask.
        QTest::newRow("literal dropped, complete") << "000-000;0;_"
                                                   << "123456" << true;
        QTest::newRow("literal dropped, short") << "000-000;0;_"
                                                << "1234" << false;
        QTest::newRow("letters") << "LL-00;1;_"
                                 << "АБ-12" << true;
        // Fits accepts the escaped semicolon, although ToInputMask gives no mask for it.
        QTest::newRow("semicolon literal") << "00\\;00;1;_"
                                           << "12;34" << true;
        QTest::newRow("digit for a letter") << "LL-00;1;_"
                                            << "1Б-12" << false;
    }
    void fits() {
        QFETCH(QString, mask);
        QFETCH(QString, text);
        QFETCH(bool, fits);
        QCOMPARE(EditMask::Fits(mask, text), fits);
    }

    // What a box with the mask shows is stored with or without the literals.
    void storedText() {
        QLineEdit box;
        box.setInputMask(EditMask::ToInputMask("000-000;0;_"));
        // The box puts the hyphen in by itself, so text() differs from what was set.
        box.setText("123456");
        QCOMPARE(box.text(), QString("123-456"));
        QCOMPARE(EditMask::StoredText("000-000;0;_", box.text()), QString("123456"));
        QCOMPARE(EditMask::StoredText("000-000;1;_", box.text()), QString("123-456"));
        QVERIFY(!EditMask::KeepsLiterals("000-000;0;_"));
        // A mask without a flag field counts as keeping its literals.
        QVERIFY(EditMask::KeepsLiterals("000-000"));
    }
};

QTEST_MAIN(TestEditMask)
#include "tst_editmask.moc"
