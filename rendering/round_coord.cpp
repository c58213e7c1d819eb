// SPDX-License-Identifier: MIT
#include "rendering/round_coord.h"

// Takes the coordinate by value and leaves the rounding to round_coord::FromFields.
int32_t RoundCoord(long double v) {
    return round_coord::FromFields(v);
}
