// SPDX-License-Identifier: MIT
// The fonts behind CreateFontA's handles, shared by the text code and the controls. A font is
// a FreeType face at one pixel size with a cache of the glyphs drawn so far; the 8-bit text
// the program hands over is Windows-1252, mapped to Unicode before the face is asked.
// Everything here takes GdiLock itself, so it is safe on any thread.
#pragma once

#include "wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace w32::text {

// The character cell: `height` = `ascent` + `descent`, internal leading included.
struct Metrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int average_width = 0;
};

// The metrics of a font handle; 0 or a handle that is not a live font means the system font.
Metrics FontMetrics(HFONT font);
// The family the font was found as (after fontconfig's fallback), e.g. "DejaVu Sans".
std::string FontFamily(HFONT font);
// The pen position after each of the first `n` characters: `x[i]` is where character i ends
// (the start of character i + 1), in pixels from the start of the text.
void CharacterEnds(HFONT font, const char* text, int n, int* x);
// The advance of the whole text in pixels.
int TextWidth(HFONT font, const char* text, int n);

} // namespace w32::text

namespace w32::text {

// What the text drawing reads; the caller holds GdiLock for as long as it uses them.
struct Glyph {
    int left = 0; // from the pen position to the first column of `cover`
    int top = 0;  // from the baseline up to the first row of `cover`
    int width = 0;
    int rows = 0;
    int advance = 0;
    std::vector<uint8_t> cover; // rows * width coverage values, 0 to 255
};
struct Face;
// The face behind a font handle, the system font for 0 or a handle that is not a live font;
// nullptr only when no face at all can be found on this machine.
Face* FaceOf(HFONT font);
const Metrics& MetricsOf(const Face& face);
// Rendered on first use and kept until the font is deleted.
const Glyph& GlyphOf(Face& face, unsigned char c);

} // namespace w32::text
