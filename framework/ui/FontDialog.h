#pragma once

#include <QDialog>
#include <QFont>

#include "framework/ui/Colors.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QSpinBox;
class TrColorBox;

// The font dialog ("Шрифт"): typeface, style, size in points (1 to 200), underline and
// strike-out, and the colour of the text, with a sample. Shown through the dialog seam.
class TrFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrFontDialog(QWidget* parent = nullptr);

    QFontComboBox* FontName;
    QComboBox* FontStyle;  // "Обычный", "Курсив", "Полужирный", "Полужирный курсив"
    QSpinBox* FontSize;
    QCheckBox* Underline;
    QCheckBox* StrikeOut;
    TrColorBox* FontColorBox;
    QLabel* Sample;

    void SetFont(const QFont& font, TColor color);
    QFont Font() const;
    TColor FontColor() const;

    // Shows the dialog for the font and colour; on OK they take the chosen ones.
    static bool Execute(QWidget* parent, QFont* font, TColor* color);

private:
    void UpdateSample();
};
