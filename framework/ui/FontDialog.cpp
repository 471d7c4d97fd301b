/*
 * Builds a font chooser in code and translates between its controls and a QFont with a colour.
 * Execute loads the caller's values through SetFont, runs the dialog and writes Font and FontColor
 * back only after OK. A change in an input control leads to UpdateSample, which reads the same two
 * getters, so the sample shows what OK would return. The order of the style list is an encoding
 * that SetFont and Font share.
 */
#include "framework/ui/FontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/ui/ColorBox.h"
#include "framework/ui/Dialogs.h"

TrFontDialog::TrFontDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Шрифт"));

    FontName = new QFontComboBox(this);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontStyle = new QComboBox(this);
    FontStyle->setObjectName(QStringLiteral("FontStyle"));
    // The index adds 1 for italic and 2 for bold, so these items can't be reordered without
    // changing SetFont and Font.
    FontStyle->addItems({QStringLiteral("Обычный"), QStringLiteral("Курсив"),
                         QStringLiteral("Полужирный"), QStringLiteral("Полужирный курсив")});
    FontSize = new QSpinBox(this);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, 200);
    Underline = new QCheckBox(QStringLiteral("&Подчеркнутый"), this);
    Underline->setObjectName(QStringLiteral("Underline"));
    StrikeOut = new QCheckBox(QStringLiteral("&Зачеркнутый"), this);
    StrikeOut->setObjectName(QStringLiteral("StrikeOut"));
    FontColorBox = new TrColorBox(this);
    FontColorBox->setObjectName(QStringLiteral("FontColorBox"));
    Sample = new QLabel(QStringLiteral("AaBbАаБб"), this);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setFrameShape(QFrame::StyledPanel);
    Sample->setMinimumSize(200, 50);
    Sample->setAutoFillBackground(true);

    auto* form = new QFormLayout;
    // An ampersand in a row label makes a shortcut that moves the focus to the field of that row.
    form->addRow(QStringLiteral("&Шрифт:"), FontName);
    form->addRow(QStringLiteral("&Начертание:"), FontStyle);
    form->addRow(QStringLiteral("&Размер:"), FontSize);
    form->addRow(QString(), Underline);
    form->addRow(QString(), StrikeOut);
    form->addRow(QStringLiteral("&Цвет:"), FontColorBox);
    form->addRow(QStringLiteral("Образец:"), Sample);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected last, since UpdateSample reads every control: filling the style list earlier with
    // this in place would have run it on pointers not yet set.
    connect(FontName, &QFontComboBox::currentFontChanged, this, [this] { UpdateSample(); });
    connect(FontStyle, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { UpdateSample(); });
    connect(Underline, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(StrikeOut, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(FontColorBox, &TrColorBox::ColorChanged, this, [this] { UpdateSample(); });
}

void TrFontDialog::SetFont(const QFont& font, TColor color) {
    FontName->setCurrentFont(font);
    // Bold without italic gives 2 + 0 = 2, and both together give 3.
    FontStyle->setCurrentIndex((font.bold() ? 2 : 0) + (font.italic() ? 1 : 0));
    // A font sized in pixels has a pointSize of -1, so QFontInfo supplies the points for it. The
    // spin box then clamps the value to its range: 250 becomes 200.
    const int points = QFontInfo(font).pointSize();
    FontSize->setValue(font.pointSize() > 0 ? font.pointSize() : points);
    Underline->setChecked(font.underline());
    StrikeOut->setChecked(font.strikeOut());
    FontColorBox->SetSelected(color);
    // Called explicitly because a control set to the value it already has emits no change signal.
    UpdateSample();
}

QFont TrFontDialog::Font() const {
    QFont font = FontName->currentFont();
    font.setPointSize(FontSize->value());
    // Reverses the sum made in SetFont: index 3 is bold, as 3 >= 2, and italic, as 3 % 2 is 1,
    // while index 1 is italic only.
    font.setBold(FontStyle->currentIndex() >= 2);
    font.setItalic(FontStyle->currentIndex() % 2 == 1);
    font.setUnderline(Underline->isChecked());
    font.setStrikeOut(StrikeOut->isChecked());
    return font;
}

TColor TrFontDialog::FontColor() const {
    return FontColorBox->Selected();
}

void TrFontDialog::UpdateSample() {
    Sample->setFont(Font());
    QPalette palette = Sample->palette();
    // WindowText is the palette role in which a label draws its text.
    palette.setColor(QPalette::WindowText, ColorToQColor(FontColor()));
    Sample->setPalette(palette);
}

// Both pointers must be valid, as they are read before the dialog shows. After any result but mrOk
// their values stay as they were.
bool TrFontDialog::Execute(QWidget* parent, QFont* font, TColor* color) {
    TrFontDialog dialog(parent);
    dialog.SetFont(*font, *color);
    if (DialogSeam::ExecModal(dialog) != mrOk) {
        return false;
    }
    *font = dialog.Font();
    *color = dialog.FontColor();
    return true;
}
