#pragma once

#include <QComboBox>

#include "framework/ui/Colors.h"

// A drop-down list of every named colour, each with its swatch and Russian name. A colour
// that has no name (read from the settings, say) is shown as an extra item of its own.
class TrColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TrColorBox(QWidget* parent = nullptr);

    TColor Selected() const;
    void SetSelected(TColor color);

signals:
    // The user (or SetSelected) chose another colour.
    void ColorChanged(TColor color);

private:
    void AddColor(TColor color, const QString& text);
};
