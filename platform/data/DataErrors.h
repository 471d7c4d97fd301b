#pragma once

#include "platform/core/Exceptions.h"

// Failures of the data layer itself: unknown fields, bad filter texts, refused operations
// on a data set. Errors reported by the database server have their own class.
VESK_DECLARE_EXCEPTION(EDatabaseError, Exception)
