// SPDX-License-Identifier: MIT
// What the rest of the subset (user32, the text code, tests) needs from gdi32 beyond the
// Win32 calls. Not part of the Win32 surface: program code never includes this.
#pragma once

#include "wintypes.h"

#include <cstdint>

namespace w32 {

// Counts the writes into a bitmap's pixels by any GDI call (fills, lines, pixels, blits).
// It only moves forward, so a caller that remembers a value can tell that the bitmap was
// drawn on since. 0 for a handle that is not a live bitmap.
uint64_t BitmapWrites(HBITMAP bitmap);

// The bitmap a memory DC holds (its default one included); NULL for other DCs.
HBITMAP DcBitmap(HDC dc);
// The font a DC holds: the one last selected, or the default given to SetDefaultFont when
// the DC was made (NULL if there was none).
HFONT DcFont(HDC dc);
// Text state of a DC, kept for the text code. Win32's defaults: black text, white
// background, opaque background mode (2). Setters return the previous value, or
// CLR_INVALID / 0 for a stale DC.
COLORREF DcTextColor(HDC dc);
COLORREF DcSetTextColor(HDC dc, COLORREF color);
COLORREF DcBkColor(HDC dc);
COLORREF DcSetBkColor(HDC dc, COLORREF color);
int DcBkMode(HDC dc);
int DcSetBkMode(HDC dc, int mode);

// A brush that lasts the whole run and that DeleteObject leaves alone, as the system's own
// brushes do; user32 makes its system colour brushes so.
HBRUSH NewStockBrush(COLORREF color);

// Fills with a plain colour, by the FillRect rules, without a brush object (user32 paints
// system colours this way). FALSE for a stale DC.
bool FillRectColor(HDC dc, const RECT& rect, COLORREF color);

// Fonts are made by the text code as Kind::Font handles of its own objects; gdi32 only
// selects them. DeleteObject on a font that no DC holds calls this deleter, which must free
// the handle and the object and return whether it did. Without a deleter the handle is
// freed and the object left to its maker.
void SetFontDeleter(bool (*deleter)(HFONT font));
// The font new DCs start with (Win32's system font), made by the text code.
void SetDefaultFont(HFONT font);

} // namespace w32
