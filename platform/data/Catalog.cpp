/*
 * Describes a table or a stored procedure from Firebird's RDB$ system tables. Each reader first
 * folds the given name to the form the catalogue stores and passes it as a query parameter through
 * Run, then turns the raw type codes into field kinds with FieldTypeOfCatalogue. A name the
 * catalogue does not hold ends in EDatabaseError, which quotes the name as the caller wrote it.
 */
#include "platform/data/Catalog.h"

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"

// The result points into `columns`, so it is good only while the table lives and its list is
// unchanged. Where two quoted names differ only in case, the first in the list wins.
const CatalogColumn* CatalogTable::Find(const QString& column) const {
    for (const CatalogColumn& c : columns) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0) {
            return &c;
        }
    }
    return nullptr;
}

namespace {

TSqlResult Run(const Database& db, const QString& sql, const QString& name) {
    return TSqlResult(db, sql, {name}, TSqlAccess::Read);
}

// Identifiers are stored upper-cased unless they were quoted.
QString CatalogName(const QString& name) {
    const QString trimmed = name.trimmed();
    // The size test keeps a lone quote mark, which both starts and ends with itself, from counting
    // as a quoted name.
    if (trimmed.startsWith('"') && trimmed.endsWith('"') && trimmed.size() > 1) {
        // Case survives inside quotes: "My ""A""" becomes My "A", while an unquoted orders becomes
        // ORDERS.
        return trimmed.mid(1, trimmed.size() - 2)
            .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return trimmed.toUpper();
}

}  // namespace

CatalogTable ReadCatalogTable(const Database& db, const QString& table) {
    CatalogTable result;
    result.name = CatalogName(table);
    {
        // The inner block ends this result before the primary key query starts.
        TSqlResult query =
            Run(db,
                QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                               "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
                               "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_LENGTH, "
                               "F.RDB$FIELD_LENGTH), "
                               "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1), "
                               "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) "
                               "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME "
                               "= RF.RDB$FIELD_SOURCE "
                               "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"),
                result.name);
        while (query.next()) {
            CatalogColumn c;
            c.name = query.value(0).toString();
            const int type = query.value(1).toInt();
            c.type = FieldTypeOfCatalogue(type, query.value(2).toInt(), query.value(3).toInt());
            // The query takes the length in characters and falls back on the field length where
            // the catalogue has none.
            c.size = c.type == TFieldType::ftString ? query.value(4).toInt() : 0;
            c.computed = query.value(5).toInt() != 0;
            c.notNull = query.value(6).toInt() != 0;
            // FieldTypeOfCatalogue folds 12, 13 and 35 into one date-time kind, so the raw code is
            // kept as this flag.
            c.dateOnly = type == 12;
            // SMALLINT, INTEGER and BIGINT storage with a scale or the NUMERIC/DECIMAL sub-type.
            const int scale = query.value(3).toInt();
            if ((type == 7 || type == 8 || type == 16) &&
                (scale < 0 || query.value(2).toInt() == 1 || query.value(2).toInt() == 2)) {
                // The catalogue holds scales as negative numbers: NUMERIC(10,2) has -2 and gives
                // 2. NUMERIC(9,0) has scale 0, but its sub-type brings it here with 0 decimals
                // instead of marking it integer.
                c.decimals = -scale;
            } else if (type == 7 || type == 8 || type == 16) {
                c.integer = true;
            }
            result.columns.append(c);
        }
    }
    if (result.columns.isEmpty()) {
        throw EDatabaseError(QStringLiteral("Таблица «%1» не найдена.").arg(table));
    }
    TSqlResult key = Run(
        db,
        QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                       "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                       "ORDER BY S.RDB$FIELD_POSITION"),
        result.name);
    while (key.next()) {
        result.primaryKey.append(key.value(0).toString());
    }
    return result;
}

QList<CatalogParam> ReadCatalogProcedure(const Database& db, const QString& procedure) {
    QList<CatalogParam> result;
    const QString name = CatalogName(procedure);
    TSqlResult exists =
        Run(db, QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"), name);
    if (!exists.next()) {
        throw EDatabaseError(QStringLiteral("Процедура «%1» не найдена.").arg(procedure));
    }
    // A procedure without parameters is valid and returns an empty list, which is why existence is
    // asked separately.
    exists.finish();
    TSqlResult query = Run(
        db,
        QStringLiteral(
            "SELECT TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, "
            "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(F.RDB$FIELD_SCALE, 0) "
            "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
            "P.RDB$FIELD_SOURCE "
            "WHERE P.RDB$PROCEDURE_NAME = ? ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"),
        name);
    while (query.next()) {
        CatalogParam p;
        p.name = query.value(0).toString();
        p.output = query.value(1).toInt() == 1;
        p.type = FieldTypeOfCatalogue(query.value(2).toInt(), query.value(3).toInt(),
                                      query.value(4).toInt());
        result.append(p);
    }
    return result;
}
