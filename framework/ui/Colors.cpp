/*
 * Translates a colour between three forms: the number settings keep, the text that stands for it,
 * and the QColor that gets painted. One table behind ColorNames() serves both text directions, so
 * a colour added there is at once written and read by name. Numbers with the whole high byte set
 * go to SystemColor and the palette; the others are unpacked by FromBgr. QColorToColor yields
 * plain numbers only, so a system colour does not survive the trip to QColor and back.
 */
#include "framework/ui/Colors.h"

#include <QApplication>
#include <QPalette>
#include <limits>

namespace {

// Red sits in the lowest byte, the reverse of RRGGBB notation: clSkyBlue, 0xF0CAA6, gives red
// 0xA6, green 0xCA and blue 0xF0.
QColor FromBgr(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The system colours the desktop's palette has no role for keep the classic desktop values.
QColor SystemColor(int index, const QPalette& palette) {
    // The index is the low byte of a system colour, so clWindow arrives as 5 and takes Base. Some
    // indexes share a role: 0 and 15 both give Button, 4 and 30 both give Window.
    switch (index) {
        case 0:  // scroll bar
            return palette.color(QPalette::Button);
        case 4:  // menu
        case 30:
            return palette.color(QPalette::Window);
        case 5:
            return palette.color(QPalette::Base);
        case 7:  // menu text
            return palette.color(QPalette::WindowText);
        case 8:
            return palette.color(QPalette::Text);
        case 13:
        case 29:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
            return palette.color(QPalette::Button);
        case 16:
            return palette.color(QPalette::Dark);
        case 17:
            // The role alone would give the same ordinary text as case 8; the Disabled group makes
            // it the greyed one.
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return palette.color(QPalette::ButtonText);
        case 20:
            return palette.color(QPalette::Light);
        case 21:
            return palette.color(QPalette::Shadow);
        case 22:
            return palette.color(QPalette::Midlight);
        case 23:
            return palette.color(QPalette::ToolTipText);
        case 24:
            return palette.color(QPalette::ToolTipBase);
        case 26:
            return palette.color(QPalette::Link);
        case 1:
            return QColor(0x3A, 0x6E, 0xA5);
        case 2:
            return QColor(0x99, 0xB4, 0xD1);
        case 3:
            return QColor(0xBF, 0xCD, 0xDB);
        case 6:
            return QColor(0x64, 0x64, 0x64);
        case 9:
            return QColor(Qt::black);
        case 10:
            return QColor(0xB4, 0xB4, 0xB4);
        case 11:
            return QColor(0xF4, 0xF7, 0xFC);
        case 12:
            return QColor(0xAB, 0xAB, 0xAB);
        case 19:
            return QColor(0x43, 0x4E, 0x54);
        case 27:
            return QColor(0xB9, 0xD1, 0xEA);
        case 28:
            return QColor(0xD7, 0xE4, 0xF2);
        default:
            return palette.color(QPalette::Base);
    }
}

}  // namespace

const QList<TColorName>& ColorNames() {
    // Built once, on the first call, and shared by all callers. Searches walk it from the top and
    // stop at the first match, so a colour or ident entered twice would be found only at its first
    // place.
    static const QList<TColorName> names = {
        {clBlack, "clBlack", "Черный"},
        {clMaroon, "clMaroon", "Темно-бордовый"},
        {clGreen, "clGreen", "Зеленый"},
        {clOlive, "clOlive", "Оливковый"},
        {clNavy, "clNavy", "Темно-синий"},
        {clPurple, "clPurple", "Фиолетовый"},
        {clTeal, "clTeal", "Сине-зеленый"},
        {clGray, "clGray", "Серый"},
        {clSilver, "clSilver", "Серебристый"},
        {clRed, "clRed", "Красный"},
        {clLime, "clLime", "Ярко-зеленый"},
        {clYellow, "clYellow", "Желтый"},
        {clBlue, "clBlue", "Синий"},
        {clFuchsia, "clFuchsia", "Фуксия"},
        {clAqua, "clAqua", "Голубой"},
        {clWhite, "clWhite", "Белый"},
        {clMoneyGreen, "clMoneyGreen", "Денежно-зеленый"},
        {clSkyBlue, "clSkyBlue", "Небесно-голубой"},
        {clCream, "clCream", "Кремовый"},
        {clMedGray, "clMedGray", "Средне-серый"},
        {clScrollBar, "clScrollBar", "Полоса прокрутки"},
        {clBackground, "clBackground", "Рабочий стол"},
        {clActiveCaption, "clActiveCaption", "Заголовок активного окна"},
        {clInactiveCaption, "clInactiveCaption", "Заголовок неактивного окна"},
        {clMenu, "clMenu", "Фон меню"},
        {clWindow, "clWindow", "Фон окна"},
        {clWindowFrame, "clWindowFrame", "Рамка окна"},
        {clMenuText, "clMenuText", "Текст меню"},
        {clWindowText, "clWindowText", "Текст окна"},
        {clCaptionText, "clCaptionText", "Текст заголовка"},
        {clActiveBorder, "clActiveBorder", "Граница активного окна"},
        {clInactiveBorder, "clInactiveBorder", "Граница неактивного окна"},
        {clAppWorkSpace, "clAppWorkSpace", "Рабочая область"},
        {clHighlight, "clHighlight", "Выделение"},
        {clHighlightText, "clHighlightText", "Выделенный текст"},
        {clBtnFace, "clBtnFace", "Поверхность кнопки"},
        {clBtnShadow, "clBtnShadow", "Тень кнопки"},
        {clGrayText, "clGrayText", "Недоступный текст"},
        {clBtnText, "clBtnText", "Текст кнопки"},
        {clInactiveCaptionText, "clInactiveCaptionText", "Текст неактивного заголовка"},
        {clBtnHighlight, "clBtnHighlight", "Блик кнопки"},
        {cl3DDkShadow, "cl3DDkShadow", "Темная тень"},
        {cl3DLight, "cl3DLight", "Светлая грань"},
        {clInfoText, "clInfoText", "Текст подсказки"},
        {clInfoBk, "clInfoBk", "Фон подсказки"},
        {clHotLight, "clHotLight", "Ссылка"},
        {clGradientActiveCaption, "clGradientActiveCaption", "Градиент активного заголовка"},
        {clGradientInactiveCaption, "clGradientInactiveCaption", "Градиент неактивного заголовка"},
        {clMenuHighlight, "clMenuHighlight", "Выделение меню"},
        {clMenuBar, "clMenuBar", "Строка меню"},
    };
    return names;
}

QString ColorToString(TColor color) {
    for (const TColorName& name : ColorNames()) {
        if (name.color == color) {
            return QString::fromLatin1(name.ident);
        }
    }
    // The cast to quint32 keeps a set high byte from counting as a minus sign, and the padding
    // makes eight digits: 0x123456 becomes $00123456.
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Tries the names first, then the number notations (0x works like $). The result is written only
// just before a true return, so a caller can preload a default.
bool TryStringToColor(const QString& text, TColor* color) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    for (const TColorName& name : ColorNames()) {
        if (trimmed.compare(QLatin1String(name.ident), Qt::CaseInsensitive) == 0) {
            *color = name.color;
            return true;
        }
    }
    bool ok = false;
    qint64 value = 0;
    if (trimmed.startsWith(u'$')) {
        value = trimmed.mid(1).toLongLong(&ok, 16);
    } else if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = trimmed.mid(2).toLongLong(&ok, 16);
    } else {
        value = trimmed.toLongLong(&ok, 10);
    }
    // The range covers signed and unsigned 32-bit spellings, as a system colour may be written
    // either way: -16777211 and 4278190085 both become 0xFF000005, clWindow, after the cast below.
    // Reading into 64 bits lets larger numbers be seen and refused.
    if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > 0xFFFFFFFFLL) {
        return false;
    }
    const TColor read = TColor(quint32(value));
    // A plain colour has an empty high byte; a system colour names one the list knows.
    if ((read & kSystemColor) == kSystemColor) {
        for (const TColorName& name : ColorNames()) {
            if (name.color == read) {
                *color = read;
                return true;
            }
        }
        return false;
    }
    // A partly set high byte belongs to neither kind, so $01FFFFFF is refused rather than cut down
    // to white.
    if ((quint32(read) & 0xFF000000u) != 0) {
        return false;
    }
    *color = read;
    return true;
}

// The answer is a snapshot: after a palette change a system colour has to be converted again. Only
// the low byte of a system colour goes on as the index; the two bytes above it are ignored.
QColor ColorToQColor(TColor color, const QPalette* palette) {
    if ((color & kSystemColor) == kSystemColor) {
        const QPalette application = QApplication::palette();
        return SystemColor(color & 0xFF, palette ? *palette : application);
    }
    return FromBgr(color);
}

TColor QColorToColor(const QColor& color) {
    // Each component is 0 to 255, so the high byte stays empty; transparency is dropped. Red 0x12,
    // green 0x34 and blue 0x56 give 0x563412.
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}
