#pragma once

#include "platform/resources/ImageList.h"

class TField;

// What the ledger's list windows draw in their grids alike.

// The grids' state pictures of the program's module ("GRID_SIGNAL", 12 x 12), the same strip the
// main window loads into its GridImages: 3 a cross, 4 an empty circle, 5 a check.
const ImageList& GridSignalImages();

// A money value below zero when rounded to kopecks (half away from zero), as it is shown: such a
// cell is red. -0,004 is shown as 0,00 and is not.
bool NegativeMoney(const TField* field);
