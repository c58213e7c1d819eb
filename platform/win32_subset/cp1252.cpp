// SPDX-License-Identifier: MIT
// Windows-1252, the 8-bit text of the program, and Unicode, the text of the window system.
#include "cp1252.h"

#include "utf8.h"

namespace w32::text {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; 0 where the code page defines nothing.
constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

int ToCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    if (cp == kReplacementCharacter)
        return '?';
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

uint32_t FromCp1252(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

bool Utf8ToCp1252(const std::string& utf8, std::string* out) {
    out->clear();
    for (uint32_t cp : DecodeUtf8(utf8)) {
        int ansi = ToCp1252(cp);
        if (ansi < 0)
            return false;
        out->push_back(static_cast<char>(ansi));
    }
    return true;
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    for (char ch : text) {
        uint32_t cp = FromCp1252(static_cast<unsigned char>(ch));
        if (cp == 0 && ch != '\0')
            continue; // an undefined byte has no character to carry over
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | cp >> 6));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xE0 | cp >> 12));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace w32::text
