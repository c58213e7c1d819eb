// SPDX-License-Identifier: MIT
// The US keyboard layout, one table read both ways: the headless display types by it (the
// character a key gives), and the SDL display names keys by it (the virtual key of a key's
// unshifted character, as a US layout names the keys of digits and punctuation).
#pragma once

#include <cstdint>

namespace display {

// The character key `vk` types on a US layout with Shift held or not: letters, digits, the
// punctuation keys, the space bar and the keypad's digits and operators; 0 for a key that
// types none.
uint32_t UsCharacterOfKey(unsigned vk, bool shift);

// The key of the main block that types `c` without Shift on a US layout: a lower-case letter
// gives its letter key, a digit or a punctuation character its key; 0 for any other
// character (capitals and shifted symbols among them).
unsigned UsKeyOfCharacter(uint32_t c);

} // namespace display
