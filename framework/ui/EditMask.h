#pragma once

#include <QString>

// Input masks as the ledger stores them (DOCTYPE.NUMBERMASK): "mask;keep literals;blank", the
// mask characters being 0 (digit), 9 (digit or nothing), # (digit, sign or nothing), L/l
// (letter, required/optional), A/a (letter or digit), C/c (any character), > and < (upper and
// lower case from here on, <> neither), \ (the next character as it is); any other character
// is a literal. "0" in the second part stores the text without the literals, the third part
// is the character shown in empty places ("_" when not given). The edit boxes express such a
// mask as a QLineEdit input mask; one with a literal ";" cannot be (QLineEdit ends its masks at
// the first ";"), and is neither applied nor checked.
namespace EditMask {

// The QLineEdit input mask of a stored mask; empty for an empty mask.
QString ToInputMask(const QString& mask);
// Whether the literals are part of the stored text.
bool KeepsLiterals(const QString& mask);
// The text to store of what a box with the mask shows (QLineEdit::text()).
QString StoredText(const QString& mask, const QString& shown);
// Whether a stored text fits the mask: every required place filled with a character of its
// kind, nothing beyond the mask. An empty mask fits everything.
bool Fits(const QString& mask, const QString& text);

}  // namespace EditMask
