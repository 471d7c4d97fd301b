/*
 * Gives the grids one strip of state pictures, loaded on first use and then shared, and one test
 * for negative money.
 */
#include "windows/GridCells.h"

#include <cmath>

#include "platform/core/ScaledNumber.h"
#include "platform/data/Field.h"
#include "platform/resources/Resources.h"

const ImageList& GridSignalImages() {
    static ImageList images = [] {
        ImageList list(12, 12);
        AddResourceImages(MainInstance(), "GRID_SIGNAL", rkBitmap, &list);
        return list;
    }();
    return images;
}

bool NegativeMoney(const TField* field) {
    const QVariant value = field->Value();
    if (value.isNull()) {
        return false;
    }
    if (value.metaType() == QMetaType::fromType<fb::ScaledNumber>()) {
        return value.value<fb::ScaledNumber>().Rescaled(-2).Units < 0;
    }
    // -0.006 gives -0.6 and rounds to -1, so it is negative.
    return std::round(value.toDouble() * 100) < 0;
}
