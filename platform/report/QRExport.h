#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/report/QRDocument.h"

// The export filters of rendered reports, in the order the preview's save dialog lists them
// after the report's own file.
enum class TQRExportKind { Text, Csv, Svg, Html, Xlsx, Rtf, Pdf };

struct TQRExportFilter {
    TQRExportKind Kind;
    QString Description;  // "Текстовый файл"
    QString Extension;    // "txt", without the point
    // "Текстовый файл (*.txt)"
    QString DialogFilter() const;
};

QList<TQRExportFilter> QRExportFilters();

// Writes the document in a format; returns the files written (a picture per page: "<name>.svg"
// for one page, "<name>_<n>.svg" for more). Raises EQRError in Russian when a file cannot be
// written; a file written in part does not stay.
//
// Texts: the pages as lines of characters, a form feed between pages. CSV, Excel: a row per
// printed band but the page headers and footers and the column headers after the first, the
// cells in columns by their places on the page; CSV separates by `separator` and quotes a cell
// holding it, a quote or a line break (so the decimal comma of the locale stays inside its
// cell); Excel keeps numbers as numbers, money in the money format, texts as texts. HTML and
// RTF keep every text at its place on its page; PDF and SVG are vector, their texts are text.
QStringList QRExport(const TQRDocument& document, TQRExportKind kind, const QString& fileName,
                     QChar separator = ',');
