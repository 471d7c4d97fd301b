// Structure upgrade scripts (*.rSql, ScriptUpgrade::Parse: the version comment, isql's
// terminators, comments and quotes, the statements); no database is needed.
//
// Rules checked besides the sanitizers: a script is refused with Exception alone; an accepted
// one has a version IsVersion takes and statements that are trimmed and not empty; a statement
// read again on its own, ended by a terminator it does not hold, is the same one statement (the
// splitter cut it where isql would and left nothing of a comment in it but a blank).

#include "fuzz/FuzzSupport.h"
#include "ledger/ScriptUpgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::Utf8(data, size);
    ScriptUpgrade::Script script;
    if (!fuzz::Accepted<Exception>(text, [&] { script = ScriptUpgrade::Parse(text); })) {
        return 0;
    }
    fuzz::Check(ScriptUpgrade::IsVersion(script.version),
                QStringLiteral("the version «%1» is no version").arg(script.version));
    fuzz::Check(!script.statements.isEmpty(), QStringLiteral("a script without statements"));
    for (const QString& statement : script.statements) {
        fuzz::Check(!statement.isEmpty() && statement == statement.trimmed(),
                    QStringLiteral("the statement «%1» is not trimmed").arg(statement));
        QString terminator = QStringLiteral("@");
        while (statement.contains(terminator)) {
            terminator += u'@';
        }
        // On a line of its own: the statement's end may begin what would otherwise be taken
        // for the terminator.
        const QString alone =
            QStringLiteral("-- VERSION 1\nSET TERM %1 ;\n%2\n%1\n").arg(terminator, statement);
        ScriptUpgrade::Script again;
        try {
            again = ScriptUpgrade::Parse(alone);
        } catch (const Exception& e) {
            fuzz::Fail(QStringLiteral("the statement «%1» alone is refused: %2")
                           .arg(statement, e.message()));
        }
        fuzz::Check(again.statements == QStringList{statement},
                    QStringLiteral("the statement «%1» alone reads as «%2»")
                        .arg(statement, again.statements.join(QStringLiteral("», «"))));
    }
    return 0;
}
