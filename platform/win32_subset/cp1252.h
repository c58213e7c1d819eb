// SPDX-License-Identifier: MIT
// Windows-1252, the code page of the program's 8-bit text (window text, the edit box, what
// TextOutA draws), and its conversions from and to Unicode, which the window system, the
// fonts and the clipboard speak.
#pragma once

#include <cstdint>
#include <string>

namespace w32::text {

// Windows-1252 and Unicode. ToCp1252 gives -1 for a code point the code page cannot hold,
// and '?' for U+FFFD, the character that stands for bytes that could not be read (as Windows'
// conversion writes its default character for it); FromCp1252 gives 0 for the five bytes the
// code page leaves undefined.
int ToCp1252(uint32_t code_point);
uint32_t FromCp1252(unsigned char c);
// UTF-8 to Windows-1252 through the strict decoder of utf8.h, so ill-formed bytes come out as
// '?'; false (and `out` unspecified) when a character cannot be held.
bool Utf8ToCp1252(const std::string& utf8, std::string* out);
std::string Cp1252ToUtf8(const std::string& text);

} // namespace w32::text
