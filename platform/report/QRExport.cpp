/*
 * Turns a rendered report into one of seven formats and puts the result on disk. QRExport picks
 * the route: text, CSV, HTML and RTF are built whole in memory and handed to writeWhole, and SVG
 * does the same page by page, while XLSX and PDF are written by their libraries into a temporary
 * neighbour that is renamed at the end. CSV and XLSX share tableRows, columnsOf and columnIndex,
 * which rebuild a table from the places of the texts; the other formats read the page items
 * directly, in millimetres. Failures to write are raised by cannotWrite as EQRError.
 */
#include "platform/report/QRExport.h"

#include <xlsxwriter.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/core/FileErrors.h"
#include "platform/data/fb/FbClient.h"

namespace {

// Callers rely on this not returning: the lines after a call assume that the step before it
// succeeded. Both arguments go into one arg() call, so a percent sign with a digit in the file
// name is not taken for a placeholder.
[[noreturn]] void cannotWrite(const QString& fileName, const QString& why) {
    throw EQRError(QStringLiteral("Не удается записать файл «%1»: %2.").arg(fileName, why));
}

// QSaveFile collects the data in a temporary file and leaves the target untouched until the
// commit, so an error here keeps the previous file. A short write counts as a failure just like a
// failed open or commit.
void writeWhole(const QString& fileName, const QByteArray& data) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() ||
        !CommitSaveFile(file)) {
        // The error text has to be read while the file object still exists, because it describes
        // that object's last failure.
        cannotWrite(fileName, FileErrorText(file));
    }
}

// ---- rows and cells

struct Cell {
    double left = 0;
    double right = 0;
    QString text;
    // Holds the number behind the text, where there is one. Left empty, it makes the Excel export
    // write the cell as text.
    QVariant value;
    bool money = false;
    bool bold = false;
    int align = Qt::AlignLeft;
};

struct Row {
    QList<Cell> cells;  // by their left edges
};

// Rounds a coordinate so that places differing by a hair count as equal: 10.1 and 10.2 both give
// 10, while 10.3 gives 10.5. Halves are exact in a double, so the results can be compared with ==
// and used as keys of a set.
double key(double mm) {
    return std::round(mm * 2) / 2;  // half a millimetre
}

// The rows that tabular exports keep, with their cells.
QList<Row> tableRows(const TQRDocument& document) {
    QList<Row> rows;
    bool columnHeaderSeen = false;
    for (const TQRPage& page : document.Pages) {
        // Row number to band type for this page only; the map is built anew for the next page, so
        // row numbers need to be distinct only within a page.
        std::map<int, TQRBandType> types;
        for (const TQRBandMark& mark : page.bands) {
            types[mark.row] = mark.type;
        }
        // Ordered maps, so rows come out by row number and cells by cell number, whatever the
        // order of the items on the page. A row without text items gets no entry and so no line in
        // the table.
        std::map<int, std::map<int, Cell>> byRow;
        for (const TQRItem& item : page.items) {
            if (item.kind != TQRItem::Text) {
                continue;
            }
            // Items with the same row and cell numbers are the lines of one cell. The first one
            // creates the entry and gives it place, value and font; later ones only add their text
            // below.
            Cell& cell = byRow[item.row][item.cell];
            if (cell.text.isEmpty()) {
                cell.left = item.rect.left();
                cell.right = item.rect.right();
                cell.value = item.value;
                cell.money = item.money;
                cell.bold = item.font.bold();
                cell.align = item.align;
                cell.text = item.text;
            } else {
                cell.text += '\n' + item.text;
                cell.value = QVariant();  // a number does not take two lines
            }
        }
        // Together with columnHeaderSeen this keeps the header of the first page that has one,
        // with all its rows. With two header rows on pages 1 and 2, the first sets both flags, the
        // second passes because headerOnPage is true, and on page 2 both are skipped because
        // headerOnPage is false again.
        bool headerOnPage = false;
        for (auto& [rowNo, cells] : byRow) {
            const auto t = types.find(rowNo);
            // A row without a band mark is treated as detail, so its data is kept rather than
            // dropped.
            const TQRBandType type = t == types.end() ? TQRBandType::rbDetail : t->second;
            if (type == TQRBandType::rbPageHeader || type == TQRBandType::rbPageFooter) {
                continue;
            }
            if (type == TQRBandType::rbColumnHeader) {
                if (columnHeaderSeen && !headerOnPage) {
                    continue;
                }
                columnHeaderSeen = headerOnPage = true;
            }
            Row row;
            for (auto& [n, cell] : cells) {
                row.cells << cell;
            }
            // Cells arrive by cell number, which need not follow their places on the page. The
            // stable sort keeps that number order for cells with the same left edge.
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.left < b.left; });
            rows << row;
        }
    }
    return rows;
}

// Columns of the table: every distinct left edge of a cell.
QList<double> columnsOf(const QList<Row>& rows) {
    // The set both sorts the edges and drops repeats, and columnIndex needs exactly that order for
    // its binary search.
    std::set<double> lefts;
    for (const Row& row : rows) {
        for (const Cell& cell : row.cells) {
            lefts.insert(key(cell.left));
        }
    }
    return QList<double>(lefts.begin(), lefts.end());
}

// Expects a left edge from the same rows that columnsOf was given; the rounded edge is then found
// exactly. With columns 10, 50 and 90, a cell at 50.1 gives index 1. An unknown edge would give
// the next column to the right, or the column count past the last one.
int columnIndex(const QList<double>& columns, double left) {
    return int(std::lower_bound(columns.begin(), columns.end(), key(left)) - columns.begin());
}

// ---- formats

QByteArray textExport(const TQRDocument& document) {
    // Width of one character position: a text starting at 30 mm goes to position 15.
    constexpr double kCharMm = 2.0;
    QString out;
    for (int p = 0; p < document.PageCount(); ++p) {
        const TQRPage& page = document.Pages[p];
        // The pointers refer to items inside the document, which stays unchanged during the
        // export, so sorting moves no texts.
        QList<const TQRItem*> texts;
        for (const TQRItem& item : page.items) {
            if (item.kind == TQRItem::Text) {
                texts << &item;
            }
        }
        // Tops are compared after rounding, not with a tolerance, because a tolerance would not
        // give a consistent order for the sort. Texts whose tops round to the same half millimetre
        // share a line and run from left to right.
        std::stable_sort(texts.begin(), texts.end(), [](const TQRItem* a, const TQRItem* b) {
            const double ya = key(a->rect.top()), yb = key(b->rect.top());
            return ya != yb ? ya < yb : a->rect.left() < b->rect.left();
        });
        if (p > 0) {
            out += '\f';
        }
        QString line;
        // The line breaks below use the same rounded top as the sort, so a line is never split or
        // met twice.
        double lineY = texts.isEmpty() ? 0 : key(texts.first()->rect.top());
        for (const TQRItem* item : texts) {
            if (key(item->rect.top()) != lineY) {
                out += line + '\n';
                line.clear();
                lineY = key(item->rect.top());
            }
            // Left-aligned text starts at its left edge. Right-aligned text is placed to end at
            // its right edge: with the edge at 100 mm and 6 characters it starts at 50 - 6 = 44.
            // Centred text of 5 characters around 100 mm starts at 50 - 2 = 48.
            int start = int(std::round(item->rect.left() / kCharMm));
            if (item->align == Qt::AlignRight) {
                start = int(std::round(item->rect.right() / kCharMm)) - int(item->text.size());
            } else if (item->align == Qt::AlignHCenter) {
                start =
                    int(std::round(item->rect.center().x() / kCharMm)) - int(item->text.size()) / 2;
            }
            // A text that would run into the previous one is pushed right to leave one space
            // between them. This also keeps the count of padding spaces from going below zero, for
            // instance when a long right-aligned text would start left of the page.
            start = std::max(start, line.isEmpty() ? 0 : int(line.size()) + 1);
            line += QString(start - line.size(), ' ') + item->text;
        }
        // The loop writes a line only when the next one begins, so the last line of the page is
        // still waiting here.
        if (!line.isEmpty()) {
            out += line + '\n';
        }
    }
    return out.toUtf8();
}

// Quotes only where the content needs it, doubling the inner quotes: a"b becomes "a""b". The line
// break case matters because cells of several lines are joined with '\n' in tableRows.
QString csvCell(const QString& text, QChar separator) {
    if (text.contains(separator) || text.contains('"') || text.contains('\n') ||
        text.contains('\r')) {
        return '"' + QString(text).replace('"', QStringLiteral("\"\"")) + '"';
    }
    return text;
}

QByteArray csvExport(const TQRDocument& document, QChar separator) {
    const QList<Row> rows = tableRows(document);
    const QList<double> columns = columnsOf(rows);
    QString out;
    for (const Row& row : rows) {
        // One slot per column of the whole table, so that a missing cell leaves an empty field and
        // the later ones keep their columns.
        QStringList cells(row.cells.isEmpty() ? 0 : columns.size());
        int last = -1;
        for (const Cell& cell : row.cells) {
            const int c = columnIndex(columns, cell.left);
            // Neighbouring cells can round to the same left edge, such as 10.1 and 10.2; their
            // texts are then joined with a space so that neither is lost.
            cells[c] = cells[c].isEmpty() ? cell.text : cells[c] + ' ' + cell.text;
            last = std::max(last, c);
        }
        // Empty fields after the last cell are cut, so rows may differ in length. A row with its
        // only cell in the second of five columns is written as a separator and that text.
        cells = cells.mid(0, last + 1);
        // Quoting comes after the joining above; done earlier, it would put quotes in the middle
        // of a field.
        for (QString& c : cells) {
            c = csvCell(c, separator);
        }
        out += cells.join(separator) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

QString cssColor(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// Each page is a block of its paper size, and its items are placed absolutely inside it in
// millimetres. Items are written in document order, so a later one covers an earlier one, as when
// painting. The styles and pictures are part of the page itself, which makes the result a single
// file.
QByteArray htmlExport(const TQRDocument& document) {
    QString out =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
            "<style>body{background:#808080;margin:0}.p{position:relative;background:#fff;"
            "margin:5mm auto;overflow:hidden;page-break-after:always}.p div{position:absolute;"
            "white-space:pre;line-height:1}</style></head><body>\n")
            .arg(htmlEscape(document.Title));
    auto mm = [](double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); };
    for (const TQRPage& page : document.Pages) {
        out += QStringLiteral("<div class=\"p\" style=\"width:%1;height:%2\">\n")
                   .arg(mm(page.sizeMm.width()), mm(page.sizeMm.height()));
        for (const TQRItem& item : page.items) {
            const QRectF& r = item.rect;
            switch (item.kind) {
                case TQRItem::Fill:
                    out += QStringLiteral(
                               "<div style=\"left:%1;top:%2;width:%3;height:%4;background:%5\">"
                               "</div>\n")
                               .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()),
                                    cssColor(item.color));
                    break;
                case TQRItem::Line: {
                    const bool horizontal = std::abs(r.height()) < std::abs(r.width());
                    // A line drawn leftwards or upwards has a negative size, which CSS does not
                    // accept, so the corners are put in order first.
                    const QRectF n = r.normalized();
                    out +=
                        QStringLiteral(
                            "<div style=\"left:%1;top:%2;width:%3;height:%4;background:%5\">"
                            "</div>\n")
                            .arg(mm(n.left()), mm(n.top()), mm(horizontal ? n.width() : item.penMm),
                                 mm(horizontal ? item.penMm : n.height()), cssColor(item.color));
                    break;
                }
                case TQRItem::Text: {
                    const QString align = item.align == Qt::AlignRight ? QStringLiteral("right")
                                          : item.align == Qt::AlignHCenter
                                              ? QStringLiteral("center")
                                              : QStringLiteral("left");
                    // All values go into one arg() call, which replaces the markers in a single
                    // pass; a report text such as "%1" is therefore left as it is.
                    out +=
                        QStringLiteral(
                            "<div style=\"left:%1;top:%2;width:%3;height:%4;text-align:%5;"
                            "font-family:'%6';font-size:%7pt;color:%8%9%10\">%11</div>\n")
                            .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()), align,
                                 item.font.family(), QString::number(item.font.pointSizeF()),
                                 cssColor(item.color),
                                 item.font.bold() ? QStringLiteral(";font-weight:bold") : QString(),
                                 item.font.italic() ? QStringLiteral(";font-style:italic")
                                                    : QString(),
                                 htmlEscape(item.text));
                    break;
                }
                case TQRItem::Image: {
                    // An index outside the page's picture list draws nothing and does not stop the
                    // export.
                    if (item.image < 0 || item.image >= page.images.size()) {
                        break;
                    }
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    page.images[item.image].save(&buffer, "PNG");
                    out += QStringLiteral(
                               "<img style=\"position:absolute;left:%1;top:%2;width:%3;height:%4\""
                               " src=\"data:image/png;base64,%5\" alt=\"\">\n")
                               .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()),
                                    QString::fromLatin1(png.toBase64()));
                    break;
                }
            }
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body></html>\n");
    return out.toUtf8();
}

QString rtfText(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (u < 128) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(qint16(u));
        }
    }
    return out;
}

QByteArray rtfExport(const TQRDocument& document) {
    // Millimetres to twips, 1440 to the inch: a width of 210 mm gives 11906.
    auto tw = [](double mm) { return QString::number(qRound(mm * 1440 / 25.4)); };
    // Fonts and colours are gathered in a first pass, because RTF wants both tables ahead of the
    // text that refers to them by number. The second pass looks up the same items, so each lookup
    // finds its entry.
    QStringList fonts;
    QList<QColor> colors{Qt::black};
    for (const TQRPage& page : document.Pages) {
        for (const TQRItem& item : page.items) {
            if (item.kind == TQRItem::Text) {
                if (!fonts.contains(item.font.family())) {
                    fonts << item.font.family();
                }
                if (!colors.contains(item.color)) {
                    colors << item.color;
                }
            }
        }
    }
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl");
    for (int i = 0; i < fonts.size(); ++i) {
        out += QStringLiteral("{\\f%1\\fnil\\fcharset204 %2;}").arg(i).arg(rtfText(fonts[i]));
    }
    // The lone semicolon is entry 0, the reader's automatic colour. The listed colours therefore
    // start at 1, which is why 1 is added to the index further down.
    out += QStringLiteral("}{\\colortbl;");
    for (const QColor& c : colors) {
        out +=
            QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
    }
    out += '}';
    // The paper size is set once for the document and comes from the first page.
    if (!document.Pages.isEmpty()) {
        const QSizeF s = document.Pages.first().sizeMm;
        out += QStringLiteral("\\paperw%1\\paperh%2\\margl0\\margr0\\margt0\\margb0")
                   .arg(tw(s.width()), tw(s.height()));
        if (s.width() > s.height()) {
            out += QStringLiteral("\\landscape");
        }
    }
    out += '\n';
    for (int p = 0; p < document.PageCount(); ++p) {
        if (p > 0) {
            out += QStringLiteral("\\page\n");
        }
        QList<const TQRItem*> texts;
        for (const TQRItem& item : document.Pages[p].items) {
            if (item.kind == TQRItem::Text) {
                texts << &item;
            }
        }
        std::stable_sort(texts.begin(), texts.end(), [](const TQRItem* a, const TQRItem* b) {
            return a->rect.top() != b->rect.top() ? a->rect.top() < b->rect.top()
                                                  : a->rect.left() < b->rect.left();
        });
        for (const TQRItem* item : texts) {
            const QString align = item->align == Qt::AlignRight     ? QStringLiteral("\\qr")
                                  : item->align == Qt::AlignHCenter ? QStringLiteral("\\qc")
                                                                    : QStringLiteral("\\ql");
            // Each text is a paragraph in its own frame, placed from the corner of the page. The
            // minus before the height makes it exact instead of a minimum. The space after the
            // last control word ends it and is not printed. The report text is filled in by the
            // last arg() call, so percent signs in it are not replaced.
            out +=
                QStringLiteral(
                    "{\\pard\\pvpg\\phpg\\posx%1\\posy%2\\absw%3\\absh-%4%5\\f%6\\fs%7\\cf%8%9%10 "
                    "%11\\par}\n")
                    .arg(tw(item->rect.left()), tw(item->rect.top()), tw(item->rect.width()),
                         tw(item->rect.height()), align)
                    .arg(fonts.indexOf(item->font.family()))
                    .arg(qRound(item->font.pointSizeF() * 2))
                    .arg(colors.indexOf(item->color) + 1)
                    .arg(item->font.bold() ? QStringLiteral("\\b") : QString(),
                         item->font.italic() ? QStringLiteral("\\i") : QString(),
                         rtfText(item->text));
        }
    }
    out += QStringLiteral("}\n");
    // rtfText has turned everything outside ASCII into codes, font names included, so Latin-1
    // loses nothing.
    return out.toLatin1();
}

void pdfExport(const TQRDocument& document, const QString& fileName) {
    // Written beside the target and put in place whole.
    const QString temp = fileName + QStringLiteral(".part");
    {
        QPdfWriter writer(temp);
        writer.setTitle(document.Title);
        writer.setCreator(QStringLiteral("Синтетический учет"));
        writer.setResolution(1200);
        // A document without pages still needs a paper size, so 210 by 297 mm is taken.
        const QSizeF first =
            document.Pages.isEmpty() ? QSizeF(210, 297) : document.Pages.first().sizeMm;
        writer.setPageSize(QPageSize(first, QPageSize::Millimeter));
        // With no margins the painter's origin is the corner of the paper, which is where the item
        // coordinates are measured from.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter;
        if (!painter.begin(&writer)) {
            QFile::remove(temp);
            cannotWrite(fileName, QStringLiteral("файл не создается"));
        }
        // Device dots per millimetre, about 47.24 at 1200 dpi; PaintPage uses it to scale the
        // millimetres of the page.
        const double ppm = writer.resolution() / 25.4;
        for (int p = 0; p < document.PageCount(); ++p) {
            if (p > 0) {
                // The size has to be set before newPage, since it applies to the page that is
                // started next. The first page got its size before the painter began.
                writer.setPageSize(QPageSize(document.Pages[p].sizeMm, QPageSize::Millimeter));
                if (!writer.newPage()) {
                    painter.end();
                    QFile::remove(temp);
                    cannotWrite(fileName, QStringLiteral("не удалось начать страницу"));
                }
            }
            document.PaintPage(painter, p, ppm);
        }
        // Ending the painter finishes the PDF, so an error in writing may show only here.
        if (!painter.end()) {
            QFile::remove(temp);
            cannotWrite(fileName, QStringLiteral("ошибка записи"));
        }
    }
    // QFile::rename does not replace an existing file, so the old one has to go first. This
    // happens only after the new file is complete.
    QFile::remove(fileName);
    if (!QFile::rename(temp, fileName)) {
        QFile::remove(temp);
        cannotWrite(fileName, QStringLiteral("файл не удается поставить на место"));
    }
}

// Returns the names really written, in page order; a document without pages gives an empty list
// and no file.
QStringList svgExport(const TQRDocument& document, const QString& fileName) {
    QStringList files;
    const QFileInfo info(fileName);
    // Only the last suffix is cut: "a.b.svg" with two pages gives "a.b_1.svg" and "a.b_2.svg" in
    // the same folder.
    const QString base = info.path() + '/' + info.completeBaseName();
    constexpr double kDpi = 96;
    for (int p = 0; p < document.PageCount(); ++p) {
        const QString name =
            document.PageCount() == 1 ? fileName : QStringLiteral("%1_%2.svg").arg(base).arg(p + 1);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        const QSizeF mm = document.Pages[p].sizeMm;
        // At 96 dpi a page of 210 by 297 mm is 794 by 1123 pixels. The view box has the same size,
        // so one drawing unit is one pixel and the scale passed to PaintPage holds.
        const QSize px(qRound(mm.width() * kDpi / 25.4), qRound(mm.height() * kDpi / 25.4));
        svg.setSize(px);
        svg.setViewBox(QRect(QPoint(0, 0), px));
        svg.setResolution(int(kDpi));
        svg.setTitle(document.Title);
        QPainter painter;
        if (!painter.begin(&svg)) {
            cannotWrite(name, QStringLiteral("рисунок не создается"));
        }
        document.PaintPage(painter, p, kDpi / 25.4);
        // The generator puts the finished picture into the buffer when painting ends, so the
        // buffer must not be read before this.
        painter.end();
        writeWhole(name, buffer.data());
        files << name;
    }
    return files;
}

void xlsxExport(const TQRDocument& document, const QString& fileName) {
    const QList<Row> rows = tableRows(document);
    const QList<double> columns = columnsOf(rows);
    const QString temp = fileName + QStringLiteral(".part");
    const QByteArray path = QFile::encodeName(temp);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book) {
        cannotWrite(fileName, QStringLiteral("книга не создается"));
    }
    // Excel allows at most 31 characters in a sheet name and forbids the characters replaced
    // below. Trimming comes last, because the cut and the replacements can both leave spaces at
    // the ends.
    QString sheetName = document.Title.left(31);
    for (const QChar c : QStringLiteral("[]:*?/\\")) {
        sheetName.replace(c, ' ');
    }
    sheetName = sheetName.trimmed();
    if (sheetName.isEmpty()) {
        sheetName = QStringLiteral("Отчет");
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    // If the library still refuses the name, a null name lets it choose its default one.
    if (!sheet) {
        sheet = workbook_add_worksheet(book, nullptr);
    }
    // A cell takes a single format, so money and bold need a combined one. The formats belong to
    // the workbook and are freed when it closes.
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00\\ \"₽\";[Red]\\-#,##0.00\\ \"₽\"");
    lxw_format* moneyBold = workbook_add_format(book);
    format_set_num_format(moneyBold, "#,##0.00\\ \"₽\";[Red]\\-#,##0.00\\ \"₽\"");
    format_set_bold(moneyBold);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* wrap = workbook_add_format(book);
    format_set_text_wrap(wrap);
    lxw_error failure = LXW_NO_ERROR;
    for (int c = 0; c < columns.size(); ++c) {
        // Column widths are counted in characters, about 2 mm each: edges at 10 and 50 give 20.
        // The minimum is 4, so a gap of 5 mm does not become 2.5. The last column has no right
        // neighbour and is taken as 30 mm, which gives 15.
        const double right = c + 1 < columns.size() ? columns[c + 1] : columns[c] + 30;
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                             std::max(4.0, (right - columns[c]) / 2.0), nullptr);
    }
    for (int r = 0; r < rows.size() && failure == LXW_NO_ERROR; ++r) {
        for (const Cell& cell : rows[r].cells) {
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(columnIndex(columns, cell.left));
            const QVariant& v = cell.value;
            // A cell of several lines has lost its value in tableRows and so goes to the text
            // branch, where its line breaks ask for wrapping unless the cell is bold.
            if (v.isValid() && !v.isNull()) {
                const double number =
                    fb::IsScaled(v) ? v.value<fb::ScaledNumber>().ToDouble() : v.toDouble();
                failure = worksheet_write_number(
                    sheet, row, col, number,
                    cell.money ? (cell.bold ? moneyBold : money) : (cell.bold ? bold : nullptr));
            } else {
                failure = worksheet_write_string(
                    sheet, row, col, cell.text.toUtf8().constData(),
                    cell.bold ? bold : (cell.text.contains('\n') ? wrap : nullptr));
            }
        }
    }
    // The workbook is closed even after a failed cell, because closing also frees it. The error of
    // the cell is kept in preference to that of the closing, as it came first.
    const lxw_error closed = workbook_close(book);
    if (failure == LXW_NO_ERROR) {
        failure = closed;
    }
    if (failure != LXW_NO_ERROR) {
        QFile::remove(temp);
        cannotWrite(fileName, QString::fromUtf8(lxw_strerror(failure)));
    }
    QFile::remove(fileName);
    if (!QFile::rename(temp, fileName)) {
        QFile::remove(temp);
        cannotWrite(fileName, QStringLiteral("файл не удается поставить на место"));
    }
}

}  // namespace

QString TQRExportFilter::DialogFilter() const {
    return QStringLiteral("%1 (*.%2)").arg(Description, Extension);
}

// The entries follow the order of TQRExportKind. The extension goes without its point because
// DialogFilter adds "*." itself.
QList<TQRExportFilter> QRExportFilters() {
    return {
        {TQRExportKind::Text, QStringLiteral("Текстовый файл"), QStringLiteral("txt")},
        {TQRExportKind::Csv, QStringLiteral("Значения, разделенные запятыми"),
         QStringLiteral("csv")},
        {TQRExportKind::Svg, QStringLiteral("Рисунок SVG (по странице)"), QStringLiteral("svg")},
        {TQRExportKind::Html, QStringLiteral("Документ HTML"), QStringLiteral("html")},
        {TQRExportKind::Xlsx, QStringLiteral("Книга Excel"), QStringLiteral("xlsx")},
        {TQRExportKind::Rtf, QStringLiteral("Документ RTF"), QStringLiteral("rtf")},
        {TQRExportKind::Pdf, QStringLiteral("Документ PDF"), QStringLiteral("pdf")},
    };
}

// The separator matters for CSV only. Every kind but SVG produces exactly the named file; SVG
// reports its own list, since it may write several under other names. The switch has no default,
// so a compiler that checks enum switches can point out a kind added without a branch here.
QStringList QRExport(const TQRDocument& document, TQRExportKind kind, const QString& fileName,
                     QChar separator) {
    switch (kind) {
        case TQRExportKind::Text:
            writeWhole(fileName, textExport(document));
            break;
        case TQRExportKind::Csv:
            writeWhole(fileName, csvExport(document, separator));
            break;
        case TQRExportKind::Svg:
            return svgExport(document, fileName);
        case TQRExportKind::Html:
            writeWhole(fileName, htmlExport(document));
            break;
        case TQRExportKind::Xlsx:
            xlsxExport(document, fileName);
            break;
        case TQRExportKind::Rtf:
            writeWhole(fileName, rtfExport(document));
            break;
        case TQRExportKind::Pdf:
            pdfExport(document, fileName);
            break;
    }
    return {fileName};
}
