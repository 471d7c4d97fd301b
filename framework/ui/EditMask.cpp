#include "framework/ui/EditMask.h"

#include <QLineEdit>
#include <QStringList>

namespace EditMask {

namespace {

struct Parts {
    QString body;
    bool keepLiterals = true;
    QChar blank = QLatin1Char('_');
};

Parts Split(const QString& mask) {
    Parts parts;
    // The last two ";"-parts are the options, when the mask has them; an escaped ";" belongs
    // to the body.
    QStringList pieces;
    QString current;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == u'\\' && i + 1 < mask.size()) {
            current += mask[i];
            current += mask[++i];
        } else if (mask[i] == u';') {
            pieces << current;
            current.clear();
        } else {
            current += mask[i];
        }
    }
    pieces << current;
    parts.body = pieces.value(0);
    if (pieces.size() > 1) {
        parts.keepLiterals = pieces[1] != u"0";
    }
    if (pieces.size() > 2 && !pieces[2].isEmpty()) {
        parts.blank = pieces[2][0];
    }
    return parts;
}

// The characters that mean something in a QLineEdit mask, escaped when they are literals.
bool SpecialInQt(QChar c) {
    return QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}").contains(c);
}

// Calls `place` for every place of the mask's body: `inputMask` its QLineEdit form, `literal`
// whether it is a literal character.
template <class Place>
void ForEachPlace(const QString& body, Place&& place) {
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\\' && i + 1 < body.size()) {
            const QChar next = body[++i];
            place(SpecialInQt(next) ? QStringLiteral("\\") + next : QString(next), true, next);
            continue;
        }
        if (c == u'<' && i + 1 < body.size() && body[i + 1] == u'>') {
            ++i;
            place(QStringLiteral("!"), false, QChar());
            continue;
        }
        static const QString from = QStringLiteral("09#LlAaCc><");
        static const QStringList to = {"9", "0", "#", "A", "a", "N", "n", "X", "x", ">", "<"};
        if (const int k = from.indexOf(c); k >= 0) {
            place(to[k], false, QChar());
        } else if (c == u'!') {
            // Trimming of leading blanks: the boxes keep the text as typed.
        } else {
            place(SpecialInQt(c) ? QStringLiteral("\\") + c : QString(c), true, c);
        }
    }
}

}  // namespace

QString ToInputMask(const QString& mask) {
    const Parts parts = Split(mask);
    if (parts.body.isEmpty()) {
        return QString();
    }
    QString input;
    bool semicolon = false;
    ForEachPlace(parts.body, [&](const QString& qt, bool literal, QChar c) {
        input += qt;
        semicolon = semicolon || (literal && c == u';');
    });
    // A QLineEdit mask ends at its first ";", escaped or not: such a mask is not applied.
    return semicolon ? QString() : input + u';' + parts.blank;
}

bool KeepsLiterals(const QString& mask) {
    return Split(mask).keepLiterals;
}

QString StoredText(const QString& mask, const QString& shown) {
    const Parts parts = Split(mask);
    if (parts.body.isEmpty() || parts.keepLiterals) {
        return shown;
    }
    // Places are one character each in what the box shows; literals are dropped.
    QString stored;
    int at = 0;
    ForEachPlace(parts.body, [&](const QString& qt, bool literal, QChar) {
        if (qt == u">" || qt == u"<" || qt == u"!") {
            return;
        }
        if (at < shown.size() && !literal) {
            stored += shown[at];
        }
        ++at;
    });
    return stored.trimmed();
}

bool Fits(const QString& mask, const QString& text) {
    const QString input = ToInputMask(mask);
    if (input.isEmpty()) {
        return true;
    }
    QLineEdit box;
    box.setInputMask(input);
    box.setText(text);
    // Characters of the wrong kind are dropped by the box: what it keeps must be the text.
    return box.hasAcceptableInput() && StoredText(mask, box.text()) == text;
}

}  // namespace EditMask
