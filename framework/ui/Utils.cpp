/*
 * Helpers shared by the windows: numbers and amounts in words, names and captions, dialogs and
 * child windows, version information, cell images and escapes in texts. AmountToWords rounds once
 * through roundScaled, then takes the words from NumberToWords and the noun forms from PluralForm.
 * The words come from tables that numberWords loads on first use. ReadVersionInfo fills the list
 * that VersionValue searches.
 */
#include "framework/ui/Utils.h"

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/resources/ImageList.h"
#include "platform/resources/Resources.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QResource>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// A letter's position is its gender number, which GenderFromLetter returns and newWords is indexed
// by, so the order must match the letters in numberWords.
const QString kGenderLetters = QStringLiteral("NMFP");

// The words of numbers, read from the string table once, at first use.
struct NumberWords {
    QString zero;
    QStringList units[20];  // 1..19; each entry by gender
    QString tens[10];       // 2..9
    QString hundreds[10];   // 1..9
    struct Order {
        int power;
        QStringList items;  // gender letter, then the forms for 1, 2-4, 5 and more
    };
    QList<Order> orders;  // highest first; the units last, without items
    QString newWords[4];
};

const NumberWords& numberWords() {
    static const NumberWords words = [] {
        NumberWords w;
        w.zero = LoadStr(QStringLiteral("WordZero"));
        // The index equals the number spoken, so entry 0 stays empty.
        for (int i = 1; i <= 19; ++i) {
            w.units[i] = LoadStr(QStringLiteral("WordUnit%1").arg(i)).split(QLatin1Char(','));
        }
        for (int i = 2; i <= 9; ++i) {
            w.tens[i] = LoadStr(QStringLiteral("WordTen%1").arg(i));
        }
        for (int i = 1; i <= 9; ++i) {
            w.hundreds[i] = LoadStr(QStringLiteral("WordHundred%1").arg(i));
        }
        // Highest first, because NumberToWords takes each order off the number and passes the
        // remainder on.
        for (int power : {12, 9, 6, 3}) {
            const QString entry = LoadStr(QStringLiteral("WordOrder%1").arg(power));
            w.orders.append(NumberWords::Order{power, entry.split(QLatin1Char(','))});
        }
        // Power 0 stands for the last three digits, which have no order word after them.
        w.orders.append(NumberWords::Order{0, {}});
        const char* letters = "NMFP";
        for (int g = 0; g < 4; ++g) {
            w.newWords[g] = LoadStr(QStringLiteral("WordNew") + QLatin1Char(letters[g]));
        }
        return w;
    }();
    return words;
}

// Item `number` (1-based) of a list; a number beyond the list gives the last item, one
// below 1 the first.
QString itemAt(const QStringList& items, int number) {
    // std::clamp needs a lower bound no greater than the upper one, and an empty list would make
    // the upper one -1.
    if (items.isEmpty()) {
        return {};
    }
    const int index = std::clamp(number - 1, 0, int(items.size()) - 1);
    return items.at(index);
}

// A qint64 holds powers up to 18; the callers here ask for 12 at most.
qint64 powerOfTen(int power) {
    qint64 result = 1;
    for (int i = 0; i < power; ++i) {
        result *= 10;
    }
    return result;
}

// The number as the user gave it, without rounding.
[[noreturn]] void raiseNumberRange(double number) {
    throw ERangeError(QStringLiteral("Число %1 вне допустимого диапазона")
                          .arg(QString::number(number, 'f', QLocale::FloatingPointShortest)));
}

// Rounds |amount| to `decimals` places, half away from zero, on the digits of the shortest
// decimal text that reads back as the same double, that is the number as it was typed: 2.675
// gives 2.68 and 1.005 gives 1.01, though the doubles nearest to them lie just below.
qint64 roundScaled(double amount, int decimals) {
    // For 2.675 and two places the text splits into "2" and "675", the kept digits make 267, and
    // the next digit, 5, raises that to 268.
    const QString text = QString::number(std::fabs(amount), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString intDigits = point < 0 ? text : text.left(point);
    const QString fracDigits = point < 0 ? QString() : text.mid(point + 1);
    QString digits = intDigits + fracDigits.left(decimals);
    // Pads a short fraction, so that 3.5 with two places becomes 350.
    digits +=
        QString(decimals - std::min<qsizetype>(decimals, fracDigits.size()), QLatin1Char('0'));
    qint64 scaled = digits.toLongLong();
    // Adding to the joined digits carries into the whole part by itself: 0.999 gives 99, then 100,
    // which is 1.00.
    if (fracDigits.size() > decimals && fracDigits.at(decimals) >= QLatin1Char('5')) {
        ++scaled;
    }
    return amount < 0 ? -scaled : scaled;
}

}  // namespace

// Gives 0 for the form used with one, 1 for two to four and 2 for the rest: 21 gives 0, 22 gives
// 1, and 11, 12 and 25 give 2.
int PluralForm(qint64 n) {
    // A negative count takes the form of its absolute value; the remainder is taken first
    // so that the smallest qint64 does not overflow.
    const int rest100 = int(std::llabs(n % 100));
    const int rest10 = rest100 % 10;
    if (rest10 == 1 && rest100 != 11) {
        return 0;
    }
    if (rest10 >= 2 && rest10 <= 4) {
        // 12 to 14 take the last form although they end in 2 to 4.
        return rest100 >= 12 && rest100 <= 14 ? 2 : 1;
    }
    return 2;
}

// Spells the whole part in groups of three digits, without sign or fraction, and leaves a space at
// the end. For 21005 the group of power 3 is 21: the word for twenty, the word for one in that
// order's gender, then the order word. The remaining 5 is spelled in the caller's gender.
QString NumberToWords(int gender, double value) {
    const double whole = std::trunc(std::fabs(value));
    // The limit also keeps the highest group below 1000, so t / 100 stays within the ten entries
    // of hundreds.
    if (!(whole < 1e15)) {  // also NaN
        raiseNumberRange(value);
    }
    qint64 n = qint64(whole);
    const NumberWords& words = numberWords();
    QString result;
    for (const NumberWords::Order& order : words.orders) {
        const qint64 e = powerOfTen(order.power);
        // Kept apart because t is reduced below, while the subtraction at the end needs the full
        // group.
        const int original = int(n / e);
        int t = original;
        if (t > 0) {
            if (t >= 100) {
                result += words.hundreds[t / 100] + QLatin1Char(' ');
                t %= 100;
            }
            // Numbers up to 19 have words of their own, so tens are split off only from 20.
            if (t >= 20) {
                result += words.tens[t / 10] + QLatin1Char(' ');
                t %= 10;
            }
            // After an even hundred or ten nothing is left to say here; t is then 0, and
            // PluralForm(0) selects the last form of the order word.
            if (t > 0) {
                int variant;
                if (order.power == 0) {
                    // Genders count from 0 and itemAt from 1.
                    variant = gender + 1;
                } else {
                    const QString letter = itemAt(order.items, 1);
                    // A letter that isn't in the table gives -1 + 1 = 0, which falls back to the
                    // first variant.
                    variant = letter.isEmpty() ? 1 : int(kGenderLetters.indexOf(letter)) + 1;
                    if (variant < 1) {
                        variant = 1;
                    }
                }
                result += itemAt(words.units[t], variant) + QLatin1Char(' ');
            }
            if (order.power != 0) {
                // The form follows the last one or two digits spoken: 112 thousand "тысяч",
                // 21 thousand "тысяча".
                result += itemAt(order.items, PluralForm(t) + 2) + QLatin1Char(' ');
            }
        }
        n -= qint64(original) * e;
    }
    // No group gave a word, so the whole part is zero, as for 0.7. This word is set in capitals
    // throughout, while other results get only a capital first letter.
    if (result.isEmpty()) {
        return words.zero.toUpper() + QLatin1Char(' ');
    }
    result[0] = result.at(0).toUpper();
    return result;
}

// For 2.5 with two places the rounded value is 250, so the whole part is 2 and the fraction 50.
// PluralForm(2) is 1, which picks the second unit form; PluralForm(50) is 2, which picks the third
// subunit form.
QString AmountToWords(const QStringList& unitForms, const QStringList& subunitForms, int gender,
                      int decimals, double amount) {
    if (decimals < 0 || decimals > 9) {
        throw ERangeError(QStringLiteral("Число знаков после запятой %1 вне допустимого диапазона")
                              .arg(decimals));
    }
    // At most 1e9, so an amount below 4294967296 scales to less than 4.3e18, while a qint64
    // reaches about 9.2e18.
    const qint64 scale = powerOfTen(decimals);
    // Beyond 32 bits the amount is refused anyway; the bound keeps the scaled value in 64 bits.
    if (!(std::fabs(amount) < 4294967296.0)) {
        raiseNumberRange(amount);
    }
    // The whole amount is rounded first: rounding only the fraction would turn 0.999 into
    // "0 рублей 100 копеек" instead of "1 рубль 00 копеек".
    const qint64 rounded = roundScaled(amount, decimals);
    // Division truncates towards zero, so both parts keep the sign: -125 with a scale of 100 gives
    // -1 and -25.
    const qint64 intPart = rounded / scale;
    const qint64 fraction = rounded - intPart * scale;
    // Checked after rounding, because 2147483647.999 with two places rounds up to 2147483648,
    // which no longer fits.
    if (intPart > std::numeric_limits<qint32>::max() ||
        intPart < std::numeric_limits<qint32>::min()) {
        raiseNumberRange(amount);
    }
    // NumberToWords ends in a space, so the unit follows directly.
    QString result =
        NumberToWords(gender, double(intPart)) + itemAt(unitForms, PluralForm(intPart) + 1);
    if (decimals > 0) {
        // The words drop the sign, the figures keep it: -0.50 is "НОЛЬ рублей -50 копеек".
        const QString figures =
            QStringLiteral("%1").arg(std::llabs(fraction), decimals, 10, QLatin1Char('0'));
        // The sign is put on apart from the padded digits: -0.05 shows "-05".
        result += QLatin1Char(' ') + (fraction < 0 ? QStringLiteral("-") : QString()) + figures +
                  QLatin1Char(' ') + itemAt(subunitForms, PluralForm(fraction) + 1);
    }
    return result;
}

// The order is that of PluralForm: one, two to four, then the rest.
const QStringList& RoubleForms() {
    static const QStringList forms{QStringLiteral("рубль"), QStringLiteral("рубля"),
                                   QStringLiteral("рублей")};
    return forms;
}
const QStringList& KopeckForms() {
    static const QStringList forms{QStringLiteral("копейка"), QStringLiteral("копейки"),
                                   QStringLiteral("копеек")};
    return forms;
}
// The plural is repeated so that the indexes from PluralForm fit this list too.
const QStringList& DollarForms() {
    static const QStringList forms{QStringLiteral("dollar"), QStringLiteral("dollars"),
                                   QStringLiteral("dollars")};
    return forms;
}
const QStringList& CentForms() {
    static const QStringList forms{QStringLiteral("cent"), QStringLiteral("cents"),
                                   QStringLiteral("cents")};
    return forms;
}

QString NewWord(int gender) {
    // The gender indexes an array of four, so a value outside the range must not get through.
    if (gender < genderN || gender > genderP) {
        throw ERangeError(QStringLiteral("Неизвестный род %1").arg(gender));
    }
    return numberWords().newWords[gender];
}

// An unknown letter gives -1 as well, and the search is case-sensitive.
int GenderFromLetter(const QString& letter) {
    if (letter.size() != 1) {
        return -1;
    }
    return int(kGenderLetters.indexOf(letter.at(0)));
}

// Keeps the first word and makes initials of the next two: "one two three four" gives "one T. T.".
// Repeated spaces add no empty words.
QString ShortPersonName(const QString& fullName) {
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return {};
    }
    QString result = words.at(0);
    for (int i = 1; i < words.size() && i <= 2; ++i) {
        result += QLatin1Char(' ') + words.at(i).left(1).toUpper() + QLatin1Char('.');
    }
    return result;
}

QString SetCaptionSuffix(const QString& caption, const QString& separator, const QString& suffix) {
    // Cutting at the first separator lets a new suffix replace the old one: "Ledger - May" with "
    // - " and "June" becomes "Ledger - June". An empty separator would be found at 0 and wipe out
    // the caption, so it is not searched for.
    const qsizetype at = separator.isEmpty() ? -1 : caption.indexOf(separator);
    const QString base = at < 0 ? caption : caption.left(at);
    return suffix.isEmpty() ? base : base + separator + suffix;
}

QString AddTrailingBackslash(const QString& path) {
    if (path.isEmpty()) {
        return path;
    }
    // These are file-system paths, so the separator is the platform's own.
    const QChar last = path.back();
    if (last == QDir::separator() || last == QLatin1Char('\\') || last == QLatin1Char('/')) {
        return path;
    }
#ifdef Q_OS_WIN
    // "C:" means the current directory on that drive; a backslash would turn it into the root.
    if (last == QLatin1Char(':')) {
        return path;
    }
#endif
    return path + QDir::separator();
}

int ShowModalAndFree(QDialog* dialog) {
    if (!dialog) {
        return mrNone;
    }
    // Takes ownership, so the dialog must come from new. It is deleted even if ExecModal throws,
    // and the result is obtained before that.
    const std::unique_ptr<QDialog> owner(dialog);
    return DialogSeam::ExecModal(*owner);
}

bool FindMDIChild(QMainWindow* mainWindow, const QString& name) {
    // Unnamed windows are not looked for.
    if (!mainWindow || name.isEmpty()) {
        return false;
    }
    QList<QMdiArea*> areas;
    if (auto* central = qobject_cast<QMdiArea*>(mainWindow->centralWidget())) {
        areas << central;
    }
    for (QMdiArea* area : mainWindow->findChildren<QMdiArea*>()) {
        // The central area is among the children as well, and this keeps it from being searched
        // twice.
        if (!areas.contains(area)) {
            areas << area;
        }
    }
    for (QMdiArea* area : areas) {
        for (QMdiSubWindow* sub : area->subWindowList()) {
            // The name may be set on the subwindow or on the widget inside it, so both are
            // compared, ignoring case.
            if (sub->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
            if (sub->widget() &&
                sub->widget()->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

int AppMessageBox(const QString& text, unsigned flags) {
    return DialogSeam::MessageBox(text, Application::Title(), flags);
}

bool ConfirmDiscardChanges(const QString& caption) {
    // The doubled backslash leaves a literal \n in the text, which ExpandEscapes turns into a line
    // break.
    const QString text = ExpandEscapes(QStringLiteral(
        "Данные в форме были изменены.\\nПри нажатии кнопки OK изменения будут потеряны."));
    return DialogSeam::MessageBox(text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void EnableGroupControls(QGroupBox* groupBox, bool enabled) {
    if (!groupBox) {
        return;
    }
    // Labels are no windowed controls in the forms these boxes came from: they keep their look.
    for (QWidget* child : groupBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Widgets deeper down follow the enabled state of their parent, so the direct children are
        // enough.
        if (!qobject_cast<QLabel*>(child)) {
            child->setEnabled(enabled);
        }
    }
}

void ShowStatusHint(const QString& text) {
    if (Application::HasHintHandler()) {
        Application::SetHint(text);
    }
}

namespace {

// The order here is the order of the lines in the list that ReadVersionInfo fills.
const char* const kVersionKeys[] = {"CompanyName",      "FileDescription", "FileVersion",
                                    "InternalName",     "LegalCopyright",  "LegalTrademarks",
                                    "OriginalFilename", "ProductName",     "ProductVersion",
                                    "Comments",         "E-Mail",          "HomePage"};

QByteArray readResourceFile(const QString& path) {
    QFile file(path);
    // A file that can't be opened looks like an empty one, and ReadVersionInfo treats both as no
    // version information.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The version block of a resource library: registered for the read under a root of its own,
// so that it never shadows the program's resources.
QByteArray libraryVersionBlock(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) {
        return {};
    }
    static QAtomicInt counter;
    // The counter gives each call its own root, so overlapping reads don't share one.
    const QString root = QStringLiteral("/vesk-version-%1").arg(counter.fetchAndAddOrdered(1));
    if (!QResource::registerResource(fileName, root)) {
        return {};
    }
    // Read in full before the file is unregistered, after which the path no longer leads to it.
    const QByteArray data =
        readResourceFile(QLatin1Char(':') + root + QStringLiteral("/VERSION/1"));
    QResource::unregisterResource(fileName, root);
    return data;
}

bool isProgramFile(const QString& fileName) {
    if (!QCoreApplication::instance()) {
        return false;
    }
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // A file that doesn't exist has an empty canonical path, so an empty own path must not count
    // as a match.
    return !own.isEmpty() && QFileInfo(fileName).canonicalFilePath() == own;
}

}  // namespace

void ReadVersionInfo(QStringList* list, const QString& fileName) {
    if (!list) {
        return;
    }
    // Cleared first, so that each early return below leaves an empty list.
    list->clear();
    // The program's own file holds no Qt resource library; its block is compiled in.
    const QByteArray data = fileName.isEmpty() || isProgramFile(fileName)
                                ? readResourceFile(QStringLiteral(":/program/VERSION/1"))
                                : libraryVersionBlock(fileName);
    if (data.isEmpty()) {
        return;
    }
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Otherwise the carriage return would stay at the end of the value.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    // A byte order mark would keep the first line from matching a prefix.
    if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF))) {
        lines.first().remove(0, 1);
    }
    QString translation;
    const QString translationKey = QStringLiteral("Translation=");
    for (const QString& line : lines) {
        if (line.startsWith(translationKey, Qt::CaseInsensitive)) {
            // These eight characters select the string block: 12345678 leads to lines starting
            // with \StringFileInfo\12345678\. With fewer, nothing is listed.
            translation = line.mid(translationKey.size()).trimmed().left(8);
            break;
        }
    }
    if (translation.size() != 8) {
        return;
    }
    const QString prefix = QStringLiteral("\\StringFileInfo\\") + translation + QLatin1Char('\\');
    for (const char* key : kVersionKeys) {
        const QString start = prefix + QLatin1String(key) + QLatin1Char('=');
        for (const QString& line : lines) {
            // The first matching line wins, and a key without a line is left out of the list.
            if (line.startsWith(start, Qt::CaseInsensitive)) {
                list->append(QLatin1String(key) + QLatin1Char('=') + line.mid(start.size()));
                break;
            }
        }
    }
}

QString VersionValue(const QStringList& list, const QString& key) {
    // The equals sign keeps "File" from matching "FileVersion". A missing key and an empty value
    // both return an empty string.
    const QString start = key + QLatin1Char('=');
    for (const QString& line : list) {
        if (line.startsWith(start, Qt::CaseInsensitive)) {
            return line.mid(start.size());
        }
    }
    return {};
}

void DrawCellImage(QPainter& painter, const QRect& rect, const ImageList& images, int index) {
    // Filled first, so a cell without a drawable image still gets its background.
    painter.fillRect(rect, painter.brush());
    // A cell may be up to 2 pixels narrower than the image: one of 16 is drawn in a width of 14
    // but not of 13.
    if (index < 0 || index >= images.count() || rect.width() < images.width() - 2) {
        return;
    }
    // Right and bottom are the first pixel outside the rectangle, as the grids reckon them.
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    // With left 10, width 20 and an image of 16, x is (10 + 30 - 16 - 2) / 2 = 11, one pixel left
    // of the exact centre.
    const int x = (rect.left() + right - images.width() - 2) / 2;
    const int y = (rect.top() + bottom - images.height()) / 2;
    images.draw(painter, x, y, index);
}

// Reads the text once from left to right, so a backslash produced by a doubled one doesn't start
// another escape.
QString ExpandEscapes(const QString& text) {
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= size) {
            result += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('\\')) {
            result += QLatin1Char('\\');
            ++i;
        } else if (next == QLatin1Char('n')) {
            result += QStringLiteral("\r\n");
            ++i;
        } else if (next == QLatin1Char('r')) {
            result += QLatin1Char('\r');
            ++i;
        } else if (next == QLatin1Char('t')) {
            result += QLatin1Char('\t');
            ++i;
        } else if (next.isDigit() && next.unicode() < 128) {
            // All the digits that follow belong to the code: "\65B" gives "AB", while "\651" is
            // the single character 651.
            qsizetype end = i + 1;
            char32_t code = 0;
            bool tooBig = false;
            while (end < size && text.at(end).unicode() >= '0' && text.at(end).unicode() <= '9') {
                // Once the code is too big it stops growing, so a long run of digits can't
                // overflow it, yet the run is still read to its end.
                if (!tooBig) {
                    code = code * 10 + (text.at(end).unicode() - '0');
                    tooBig = code > 0x10FFFF;
                }
                ++end;
            }
            // A code no character has (0, a surrogate, beyond Unicode) is left as written.
            if (tooBig || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
                result += text.mid(i, end - i);
            } else {
                result += QString::fromUcs4(&code, 1);
            }
            // The loop's own step then moves on to the first character after the digits.
            i = end - 1;
        } else {
            // An unknown escape keeps its backslash.
            result += c;
            result += next;
            ++i;
        }
    }
    return result;
}

bool TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    // Enter and Backspace carry control characters as text, which isPrint rejects. Shift is
    // allowed, as it belongs to typing capitals.
    return !text.isEmpty() && text[0].isPrint() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}
