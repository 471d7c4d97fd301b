#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <cstdint>

class QPalette;

// Colours as the windows were written with them and as personal settings store them: a
// number holding either blue, green and red in its low three bytes (0x00BBGGRR), or, with
// the high byte set, one of the system's colours (the window background, the window text,
// the button face ...), which follow the desktop's palette.
using TColor = std::int32_t;

constexpr TColor kSystemColor = TColor(0xFF000000);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

constexpr TColor clScrollBar = kSystemColor | 0;
constexpr TColor clBackground = kSystemColor | 1;
constexpr TColor clActiveCaption = kSystemColor | 2;
constexpr TColor clInactiveCaption = kSystemColor | 3;
constexpr TColor clMenu = kSystemColor | 4;
constexpr TColor clWindow = kSystemColor | 5;
constexpr TColor clWindowFrame = kSystemColor | 6;
constexpr TColor clMenuText = kSystemColor | 7;
constexpr TColor clWindowText = kSystemColor | 8;
constexpr TColor clCaptionText = kSystemColor | 9;
constexpr TColor clActiveBorder = kSystemColor | 10;
constexpr TColor clInactiveBorder = kSystemColor | 11;
constexpr TColor clAppWorkSpace = kSystemColor | 12;
constexpr TColor clHighlight = kSystemColor | 13;
constexpr TColor clHighlightText = kSystemColor | 14;
constexpr TColor clBtnFace = kSystemColor | 15;
constexpr TColor clBtnShadow = kSystemColor | 16;
constexpr TColor clGrayText = kSystemColor | 17;
constexpr TColor clBtnText = kSystemColor | 18;
constexpr TColor clInactiveCaptionText = kSystemColor | 19;
constexpr TColor clBtnHighlight = kSystemColor | 20;
constexpr TColor cl3DDkShadow = kSystemColor | 21;
constexpr TColor cl3DLight = kSystemColor | 22;
constexpr TColor clInfoText = kSystemColor | 23;
constexpr TColor clInfoBk = kSystemColor | 24;
constexpr TColor clHotLight = kSystemColor | 26;
constexpr TColor clGradientActiveCaption = kSystemColor | 27;
constexpr TColor clGradientInactiveCaption = kSystemColor | 28;
constexpr TColor clMenuHighlight = kSystemColor | 29;
constexpr TColor clMenuBar = kSystemColor | 30;

// One named colour: the name settings store ("clWindow") and the Russian name the user reads.
struct TColorName {
    TColor color;
    const char* ident;
    const char* russian;
};

// Every named colour: the sixteen standard ones, four extended ones, then the system colours.
const QList<TColorName>& ColorNames();

// The name of a named colour, otherwise "$" and eight hexadecimal digits ("$00C0DCC0").
QString ColorToString(TColor color);
// Reads a colour name, "$" with hexadecimal digits, or a decimal number; false (and `color`
// untouched) for anything else, or for a number that is no colour.
bool TryStringToColor(const QString& text, TColor* color);
// The colour as the screen shows it: system colours through the palette (the application's
// when none is given).
QColor ColorToQColor(TColor color, const QPalette* palette = nullptr);
// The plain colour of an RGB value (no system colour).
TColor QColorToColor(const QColor& color);
