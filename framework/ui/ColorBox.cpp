/*
 * A combo box of colours whose items carry the colour as item data, so selection works by value
 * and the text is only for display.
 */
#include "framework/ui/ColorBox.h"

#include <QPainter>
#include <QPixmap>

TrColorBox::TrColorBox(QWidget* parent) : QComboBox(parent) {
    for (const TColorName& name : ColorNames()) {
        AddColor(name.color, QString::fromUtf8(name.russian));
    }
    // Connected after the list is filled, because adding the first item selects it and would emit
    // ColorChanged.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            emit ColorChanged(Selected());
        }
    });
}

void TrColorBox::AddColor(TColor color, const QString& text) {
    QPixmap swatch(16, 12);
    swatch.fill(ColorToQColor(color, &palette()));
    QPainter painter(&swatch);
    // A drawn rectangle covers one pixel more than its size, hence 15 by 11 for the 16 by 12
    // swatch.
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    painter.end();
    addItem(QIcon(swatch), text, QVariant::fromValue<qint32>(color));
}

TColor TrColorBox::Selected() const {
    const QVariant data = currentData();
    return data.isValid() ? TColor(data.value<qint32>()) : clWindow;
}

void TrColorBox::SetSelected(TColor color) {
    int index = findData(QVariant::fromValue<qint32>(color));
    // An unlisted colour is appended once and found by later calls.
    if (index < 0) {
        AddColor(color, ColorToString(color));
        index = count() - 1;
    }
    setCurrentIndex(index);
}
