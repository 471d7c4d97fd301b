#pragma once

#include <QString>
#include <QStringList>

#include "platform/data/FieldType.h"

class Database;

// What the server's catalogue says of a table's columns and of a procedure's parameters, read
// once per opening so that fields get their kinds, sizes and posting rules from the database.
struct CatalogColumn {
    QString name;
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;  // characters, for texts
    bool computed = false;
    bool notNull = false;
    bool dateOnly = false;
    int decimals = -1;     // NUMERIC/DECIMAL: digits after the point
    bool integer = false;  // SMALLINT, INTEGER or BIGINT: whole numbers
};

struct CatalogTable {
    QString name;  // as the catalogue holds it
    QList<CatalogColumn> columns;
    QStringList primaryKey;
    const CatalogColumn* Find(const QString& column) const;
};

struct CatalogParam {
    QString name;
    TFieldType type = TFieldType::ftUnknown;
    bool output = false;
};

// Raise EDatabaseError "Таблица '<name>' не найдена" / "Процедура '<name>' не найдена".
CatalogTable ReadCatalogTable(const Database& db, const QString& table);
QList<CatalogParam> ReadCatalogProcedure(const Database& db, const QString& procedure);
