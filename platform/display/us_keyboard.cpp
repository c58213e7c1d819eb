// SPDX-License-Identifier: MIT
#include "us_keyboard.h"

#include "platform/win32_subset/user32.h"

namespace display {
namespace {

// The keys of the main block other than the letters, with what they type without and with
// Shift. The keypad's keys are apart: they type the same either way, and no character names
// one of them (a display knows them by keys of their own).
struct UsKey {
    unsigned vk;
    char plain;
    char shifted;
};
constexpr UsKey kMainBlock[] = {
    {'0', '0', ')'},           {'1', '1', '!'},          {'2', '2', '@'},
    {'3', '3', '#'},           {'4', '4', '$'},          {'5', '5', '%'},
    {'6', '6', '^'},           {'7', '7', '&'},          {'8', '8', '*'},
    {'9', '9', '('},           {VK_SPACE, ' ', ' '},     {VK_OEM_1, ';', ':'},
    {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},
    {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},
    {VK_OEM_7, '\'', '"'},
};

// The keypad types the same with Shift or without.
struct KeypadKey {
    unsigned vk;
    char types;
};
constexpr KeypadKey kKeypad[] = {
    {VK_MULTIPLY, '*'}, {VK_ADD, '+'}, {VK_SUBTRACT, '-'}, {VK_DECIMAL, '.'}, {VK_DIVIDE, '/'},
};

} // namespace

uint32_t UsCharacterOfKey(unsigned vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z')
        return shift ? vk : vk + ('a' - 'A');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return '0' + (vk - VK_NUMPAD0);
    for (const UsKey& k : kMainBlock)
        if (k.vk == vk)
            return static_cast<unsigned char>(shift ? k.shifted : k.plain);
    for (const KeypadKey& k : kKeypad)
        if (k.vk == vk)
            return static_cast<unsigned char>(k.types);
    return 0;
}

unsigned UsKeyOfCharacter(uint32_t c) {
    if (c >= 'a' && c <= 'z')
        return 'A' + (c - 'a');
    for (const UsKey& k : kMainBlock)
        if (static_cast<unsigned char>(k.plain) == c)
            return k.vk;
    return 0;
}

} // namespace display
