#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

class ImageList;
class QDialog;
class QGroupBox;
class QKeyEvent;
class QMainWindow;
class QPainter;

// Grammatical gender of a counted unit.
enum Gender { genderN = 0, genderM = 1, genderF = 2, genderP = 3 };

// Which of the three forms (for 1, for 2-4, for 5 and more) a count takes: 0, 1 or 2.
int PluralForm(qint64 n);

// The integer part of value in Russian words, capitalised, every word followed by a blank;
// "НОЛЬ " for zero. The sign is dropped. Raises ERangeError from 10^15 on.
QString NumberToWords(int gender, double value);

// Amount in words with the unit in words and the sub-unit in figures, for example
// "Одна тысяча двести тридцать четыре рубля 56 копеек". The forms are for 1, 2-4, 5 and more.
// The integer part must fit a signed 32-bit integer (else ERangeError).
QString AmountToWords(const QStringList& unitForms, const QStringList& subunitForms, int gender,
                      int decimals, double amount);

// The fixed unit names.
const QStringList& RoubleForms();
const QStringList& KopeckForms();
const QStringList& DollarForms();
const QStringList& CentForms();

// "New" by gender: "Новое", "Новый", "Новая", "Новые"; for the record cards' captions.
QString NewWord(int gender);
// Gender code from its letter ("N", "M", "F", "P"); -1 for any other text.
int GenderFromLetter(const QString& letter);

// "Иванов иван петрович" -> "Иванов И. П."
QString ShortPersonName(const QString& fullName);
QString SetCaptionSuffix(const QString& caption, const QString& separator, const QString& suffix);
// Appends the platform's path separator unless the path is empty or already ends in one.
QString AddTrailingBackslash(const QString& path);

// Runs the dialog modally (through the dialog seam) and destroys it in every case.
int ShowModalAndFree(QDialog* dialog);
// Whether the main window's MDI area holds a child window of that object name (ignoring case).
bool FindMDIChild(QMainWindow* mainWindow, const QString& name);
// A message box with the application title as caption; returns the button pressed.
int AppMessageBox(const QString& text, unsigned flags);
// Asks whether the changes in a form may be lost (OK / Cancel); true on OK.
bool ConfirmDiscardChanges(const QString& caption);

inline QString IfThenStr(bool condition, const QString& whenTrue, const QString& whenFalse) {
    return condition ? whenTrue : whenFalse;
}
inline QVariant IfThenVar(bool condition, const QVariant& whenTrue, const QVariant& whenFalse) {
    return condition ? whenTrue : whenFalse;
}

// Every control directly in the group box, labels excepted, gets that enabled state.
void EnableGroupControls(QGroupBox* groupBox, bool enabled);
// When the application has a hint handler: the hint becomes the text and the handler runs.
void ShowStatusHint(const QString& text);

// Fills `list` with "key=value" lines of the version block of `fileName` (empty: the program
// itself). A file without a version block leaves the list empty; a null list does nothing.
void ReadVersionInfo(QStringList* list, const QString& fileName = {});
// The value of `key` in a list filled by ReadVersionInfo.
QString VersionValue(const QStringList& list, const QString& key);

// Fills the rectangle with the painter's brush and draws the image centred in it.
void DrawCellImage(QPainter& painter, const QRect& rect, const ImageList& images, int index);

// A key that types printable text (no Ctrl or Alt held): what edit boxes check characters of.
bool TypesText(const QKeyEvent& event);

// Replaces \\, \n (CR LF), \r, \t and a backslash with decimal digits (that character).
QString ExpandEscapes(const QString& text);
