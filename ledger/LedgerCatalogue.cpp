/*
 * Turns the definitions held in a Firebird database's system tables into a sorted list of text
 * entries and a SHA-256 digest of it, so that two ledgers can be compared by their structure and
 * not by their rows. Read runs the statements of queries() one by one and sorts what they return;
 * Fingerprint hashes that list in its order. Faults stands apart from this path: it runs the
 * counts of faultQueries() and reports those that are not zero. The statements are all SELECTs,
 * and only the two fixed lists of them are kept between calls.
 */
#include "ledger/LedgerCatalogue.h"

#include <QCryptographicHash>
#include <algorithm>
#include <utility>

#include "ledger/LedgerConnection.h"

namespace LedgerCatalogue {

namespace {

// The type of a column, parameter or argument from its RDB$FIELDS row F; a domain of the ledger
// by its name as well (the engine's own are named RDB$n, differently in every database).
const QString kType = QStringLiteral(
    "IIF(F.RDB$FIELD_NAME STARTING WITH 'RDB$', '', TRIM(F.RDB$FIELD_NAME)), F.RDB$FIELD_TYPE, "
    "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
    "F.RDB$CHARACTER_LENGTH, F.RDB$CHARACTER_SET_ID, F.RDB$COLLATION_ID, F.RDB$NULL_FLAG, "
    "F.RDB$DEFAULT_SOURCE, F.RDB$COMPUTED_SOURCE, F.RDB$VALIDATION_SOURCE");

// Only what a command's own statement writes: what the engine adds when the command commits
// (formats, relation ids, security classes, statistics) would make the catalogue inside the
// command's transaction differ from the one after it.
const QList<std::pair<QString, QString>>& queries() {
    // Each pair holds the kind that opens an entry's line and the SELECT that yields its values,
    // so renaming a kind or adding, dropping or reordering columns can change the fingerprint of
    // an unchanged ledger. No statement needs an ORDER BY for its result, since Read sorts the
    // lines. Names are trimmed because the system tables store them padded with blanks, and
    // COALESCE takes a null system flag as 0, a user's object. Column numbers are counted afresh:
    // stored positions 0, 2 and 5 give 1, 2 and 3, as in a table that never lost a column.
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("relation"),
         QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$RELATION_TYPE, RDB$VIEW_SOURCE FROM "
                        "RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        // Columns by their order, not the stored position numbers (which keep gaps).
        {QStringLiteral("column"),
         QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), ROW_NUMBER() OVER (PARTITION BY "
                        "RF.RDB$RELATION_NAME ORDER BY RF.RDB$FIELD_POSITION), "
                        "TRIM(RF.RDB$FIELD_NAME), RF.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE, "
                        "RF.RDB$COLLATION_ID, ") +
             kType +
             QStringLiteral(" FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                            "RF.RDB$FIELD_SOURCE JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = "
                            "RF.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("domain"),
         QStringLiteral("SELECT ") + kType +
             QStringLiteral(" FROM RDB$FIELDS F WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND "
                            "F.RDB$FIELD_NAME NOT STARTING WITH 'RDB$'")},
        {QStringLiteral("index"),
         QStringLiteral("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), RDB$UNIQUE_FLAG, "
                        "RDB$INDEX_TYPE, RDB$INDEX_INACTIVE, TRIM(RDB$FOREIGN_KEY), "
                        "RDB$SEGMENT_COUNT, RDB$EXPRESSION_SOURCE FROM RDB$INDICES WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("index segment"),
         QStringLiteral("SELECT TRIM(S.RDB$INDEX_NAME), S.RDB$FIELD_POSITION, "
                        "TRIM(S.RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I ON "
                        "I.RDB$INDEX_NAME = S.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, "
                        "0) = 0")},
        // NOT NULL constraints are the columns' null flags above (their names are the engine's).
        {QStringLiteral("constraint"),
         QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE), "
                        "TRIM(RDB$RELATION_NAME), TRIM(RDB$INDEX_NAME), RDB$DEFERRABLE, "
                        "RDB$INITIALLY_DEFERRED FROM RDB$RELATION_CONSTRAINTS WHERE "
                        "RDB$CONSTRAINT_TYPE <> 'NOT NULL'")},
        {QStringLiteral("reference"),
         QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONST_NAME_UQ), "
                        "TRIM(RDB$MATCH_OPTION), TRIM(RDB$UPDATE_RULE), TRIM(RDB$DELETE_RULE) "
                        "FROM RDB$REF_CONSTRAINTS")},
        {QStringLiteral("check"),
         QStringLiteral("SELECT TRIM(C.RDB$CONSTRAINT_NAME), T.RDB$TRIGGER_TYPE, "
                        "T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS C JOIN "
                        "RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = "
                        "C.RDB$CONSTRAINT_NAME JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = "
                        "C.RDB$TRIGGER_NAME WHERE RC.RDB$CONSTRAINT_TYPE = 'CHECK'")},
        {QStringLiteral("trigger"),
         QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), "
                        "RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE, RDB$FLAGS, "
                        "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) "
                        "= 0")},
        {QStringLiteral("procedure"),
         QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_TYPE, "
                        "RDB$PROCEDURE_INPUTS, RDB$PROCEDURE_OUTPUTS, RDB$PROCEDURE_SOURCE FROM "
                        "RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("procedure parameter"),
         QStringLiteral("SELECT TRIM(P.RDB$PROCEDURE_NAME), P.RDB$PARAMETER_TYPE, "
                        "P.RDB$PARAMETER_NUMBER, TRIM(P.RDB$PARAMETER_NAME), P.RDB$NULL_FLAG, "
                        "P.RDB$PARAMETER_MECHANISM, P.RDB$DEFAULT_SOURCE, ") +
             kType +
             QStringLiteral(" FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON "
                            "F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE WHERE "
                            "COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("function"),
         QStringLiteral("SELECT TRIM(RDB$FUNCTION_NAME), RDB$RETURN_ARGUMENT, "
                        "RDB$DETERMINISTIC_FLAG, RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("function argument"),
         QStringLiteral("SELECT TRIM(A.RDB$FUNCTION_NAME), A.RDB$ARGUMENT_POSITION, "
                        "TRIM(A.RDB$ARGUMENT_NAME), A.RDB$NULL_FLAG, A.RDB$ARGUMENT_MECHANISM, "
                        "A.RDB$DEFAULT_SOURCE, ") +
             kType +
             QStringLiteral(" FROM RDB$FUNCTION_ARGUMENTS A JOIN RDB$FIELDS F ON "
                            "F.RDB$FIELD_NAME = A.RDB$FIELD_SOURCE WHERE "
                            "COALESCE(A.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("generator"),
         QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME), RDB$INITIAL_VALUE, "
                        "RDB$GENERATOR_INCREMENT FROM RDB$GENERATORS WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("exception"),
         QStringLiteral("SELECT TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("role"),
         QStringLiteral("SELECT TRIM(RDB$ROLE_NAME), TRIM(RDB$OWNER_NAME) FROM RDB$ROLES WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")},
        // Every right on the ledger's own objects, whoever holds it.
        {QStringLiteral("right"),
         QStringLiteral("SELECT TRIM(RDB$USER), RDB$USER_TYPE, TRIM(RDB$GRANTOR), "
                        "TRIM(RDB$PRIVILEGE), RDB$GRANT_OPTION, TRIM(RDB$RELATION_NAME), "
                        "RDB$OBJECT_TYPE, TRIM(RDB$FIELD_NAME) FROM RDB$USER_PRIVILEGES WHERE "
                        "RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND RDB$RELATION_NAME NOT "
                        "STARTING WITH 'MON$' AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$'")},
    };
    // The list is built at the first call and lives until the program ends, so the reference stays
    // valid for callers.
    return list;
}

// Counts of what a sound catalogue never holds, with the Russian name of each.
const QList<std::pair<QString, QString>>& faultQueries() {
    // Each statement must return one row with one number, as Faults reads a single value from it.
    // The count of routines adds three subqueries over RDB$DATABASE, a table of exactly one row.
    // IS DISTINCT FROM 1 counts a null RDB$VALID_BLR as well as a 0, where <> 1 would pass over
    // the null. Views are left out of the format check by their RDB$VIEW_BLR, but not out of the
    // check for columns. A type named by the engine counts as unused only when no column,
    // procedure parameter or function argument refers to it.
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("таблиц без формата записи"),
         QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) "
                        "= 0 AND R.RDB$VIEW_BLR IS NULL AND (R.RDB$RELATION_ID IS NULL OR NOT "
                        "EXISTS (SELECT 1 FROM RDB$FORMATS F WHERE F.RDB$RELATION_ID = "
                        "R.RDB$RELATION_ID AND F.RDB$FORMAT = R.RDB$FORMAT))")},
        {QStringLiteral("таблиц без столбцов"),
         QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) "
                        "= 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF WHERE "
                        "RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME)")},
        {QStringLiteral("столбцов без типа"),
         QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS RF WHERE NOT EXISTS (SELECT 1 "
                        "FROM RDB$FIELDS F WHERE F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE)")},
        {QStringLiteral("ключей индексов по несуществующим столбцам"),
         QStringLiteral("SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I ON "
                        "I.RDB$INDEX_NAME = S.RDB$INDEX_NAME WHERE NOT EXISTS (SELECT 1 FROM "
                        "RDB$RELATION_FIELDS RF WHERE RF.RDB$RELATION_NAME = I.RDB$RELATION_NAME "
                        "AND RF.RDB$FIELD_NAME = S.RDB$FIELD_NAME)")},
        {QStringLiteral("процедур, функций и триггеров, которые сервер не принимает"),
         QStringLiteral("SELECT (SELECT COUNT(*) FROM RDB$PROCEDURES WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VALID_BLR IS DISTINCT FROM 1) + "
                        "(SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = "
                        "0 AND RDB$VALID_BLR IS DISTINCT FROM 1) + (SELECT COUNT(*) FROM "
                        "RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VALID_BLR IS "
                        "DISTINCT FROM 1) FROM RDB$DATABASE")},
        {QStringLiteral("типов столбцов, которыми ничто не пользуется"),
         QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS F WHERE F.RDB$FIELD_NAME STARTING WITH "
                        "'RDB$' AND COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 "
                        "FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$FIELD_SOURCE = "
                        "F.RDB$FIELD_NAME) AND NOT EXISTS (SELECT 1 FROM "
                        "RDB$PROCEDURE_PARAMETERS P WHERE P.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) "
                        "AND NOT EXISTS (SELECT 1 FROM RDB$FUNCTION_ARGUMENTS A WHERE "
                        "A.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)")},
    };
    return list;
}

}  // namespace

// The values stand in the order of the SELECT's columns: a role AUDITOR owned by SYSDBA reads
// "role: AUDITOR | SYSDBA". The text is both the sort key in Read and the input of the hash, so
// other separators would give other fingerprints. A value with line breaks, such as a trigger's
// source, keeps them.
QString Entry::Line() const {
    return kind + QStringLiteral(": ") + values.join(QStringLiteral(" | "));
}

// Gathers the rows of all statements into one list and sorts it only at the end, so neither the
// order of the statements nor the order in which the server returns rows shows in the result.
QList<Entry> Read(LedgerConnection& c) {
    QList<Entry> entries;
    for (const auto& [kind, sql] : queries()) {
        LedgerQuery q = c.Prepare(sql);
        q.Exec();
        while (q.Next()) {
            Entry entry{kind, {}};
            // The width comes from the statement itself, so each kind may have its own number of
            // values.
            for (int i = 0; i < q.ColumnCount(); ++i) {
                const QVariant value = q.Value(i);
                // A null would otherwise turn into an empty string and look the same as an empty
                // text. It also stays apart from zero: a null flag gives "<null>", a cleared one
                // "0".
                entry.values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
            }
            entries << std::move(entry);
        }
    }
    // QString compares by character codes and not by the locale, so the order is the same on every
    // machine. Numbers are compared as text too: column 10 of a table comes before its column 2,
    // which does no harm as long as the order is repeatable. Entries with equal lines are
    // interchangeable, so an unstable sort is enough.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Line() < b.Line(); });
    return entries;
}

// The order of the entries counts, so a list from elsewhere must be sorted as Read sorts it before
// its digest can be compared. An empty list still gives a digest, that of no data.
QString Fingerprint(const QList<Entry>& entries) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Entry& entry : entries) {
        // UTF-8 gives the same bytes whatever the system's encoding, also for Russian texts in
        // sources and messages.
        hash.addData(entry.Line().toUtf8());
        // The line end marks where an entry stops; without it the lines "ab" and "c" would hash
        // the same as "a" and "bc".
        hash.addData(QByteArrayView("\n"));
    }
    // The 32 bytes of the digest become 64 lower-case hexadecimal digits.
    return QString::fromLatin1(hash.result().toHex());
}

// Reads the whole catalogue anew at each call. A caller that needs the entries as well can call
// Read once and hash that list, so that both come from the same reading.
QString Fingerprint(LedgerConnection& c) {
    return Fingerprint(Read(c));
}

// Gives one text for each kind of fault found, such as "таблиц без столбцов: 2" for two relations
// without columns, in the order of faultQueries(). An empty list means that every count was zero.
QStringList Faults(LedgerConnection& c) {
    QStringList faults;
    for (const auto& [what, sql] : faultQueries()) {
        const qint64 count = c.Scalar(sql).toLongLong();
        if (count != 0) {
            // The name is put in before the number, so a name in faultQueries() must not hold a
            // place marker such as %1 of its own: the second arg would fill it.
            faults << QStringLiteral("%1: %2").arg(what).arg(count);
        }
    }
    return faults;
}

}  // namespace LedgerCatalogue
