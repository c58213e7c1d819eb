// SPDX-License-Identifier: MIT
#include "simulation/bodies.h"

void ReadLocaleDecimalSeparator() {
    // The user's separator as the system knows it. A separator of more than one character
    // cannot be matched against the box's text character by character, so it keeps '.'.
    char separator[8] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) == 2)
        DecimalSeparator = separator[0];
}
