#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class LedgerConnection;

// What the ledger's catalogue defines: its tables and columns with their types, domains,
// indexes, keys and checks, triggers, procedures and functions with their sources, generators,
// exceptions, roles and rights on its own objects. An upgrade keeps a fingerprint of it with
// each command it commits, so that a move resumed after a crash can tell whether the catalogue
// is still what the commands done so far made.
namespace LedgerCatalogue {

struct Entry {
    QString kind;          // "relation", "column", "index" ...
    QStringList values;    // the entry's columns, "<null>" for NULL
    QString Line() const;  // "<kind>: value | value | ..."
};

// Every entry, read in the connection's transaction when one is open (the catalogue as the
// commands of that transaction left it), sorted by line. Raises ELedgerError.
QList<Entry> Read(LedgerConnection& c);
// SHA-256 of the sorted lines, in hexadecimal (64 characters).
QString Fingerprint(const QList<Entry>& entries);
QString Fingerprint(LedgerConnection& c);

// What a catalogue left half-made by a command killed while it committed shows: columns whose
// type is gone, index keys on columns that are not there, tables the engine never gave a
// format, routines and triggers it no longer takes, types of the engine's own that nothing uses.
// Russian, one line each; empty when nothing is wrong.
QStringList Faults(LedgerConnection& c);

}  // namespace LedgerCatalogue
