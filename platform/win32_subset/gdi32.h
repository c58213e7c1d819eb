// SPDX-License-Identifier: MIT
// gdi32 of the subset: memory device contexts, DIB sections, brushes and pens, and the
// drawing calls the program makes. Every call is safe on any thread and checks each handle:
// a handle that is not, or no longer, live makes the call fail the Win32 way (NULL, FALSE or
// CLR_INVALID) without touching anything.
#pragma once

#include "wintypes.h"

#define CLR_INVALID 0xFFFFFFFFu

#define SRCCOPY 0x00CC0020u

#define DIB_RGB_COLORS 0u
#define BI_RGB 0u

#define PS_SOLID 0

#define WHITE_BRUSH 0
#define BLACK_PEN 7

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Negative for rows stored top row first, positive for bottom row first.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

// A memory DC holding the 1 x 1 monochrome default bitmap, the white brush and the black pen.
// `hdc` may be NULL or any live DC; NULL for a stale one.
HDC WINAPI CreateCompatibleDC(HDC hdc);
// Deletes a memory DC (or a window DC); what it held is deselected, not deleted.
BOOL WINAPI DeleteDC(HDC hdc);

// A 24- or 32-bit BI_RGB DIB section with zeroed pixels. Rows are padded to 4 bytes; a
// negative height stores the top row first. `*bits` points at the first stored row and stays
// valid until DeleteObject. `section` must be NULL and `offset` is then ignored.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, VOID** bits,
                                HANDLE section, DWORD offset);

// Selects a bitmap (memory DCs only; one DC at a time), brush, pen or font and returns the
// object it replaces, or NULL on failure.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
// Deletes a bitmap, brush, pen or font. FALSE while the object is selected into any DC, as
// Win32 documents; stock objects are never deleted and report TRUE.
BOOL WINAPI DeleteObject(HGDIOBJ object);
HGDIOBJ WINAPI GetStockObject(int index);

HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// PS_SOLID with width 0 or 1 (a one-pixel pen); NULL for styles and widths the subset does
// not draw.
HPEN WINAPI CreatePen(int style, int width, COLORREF color);

// Fills left/top inclusive, right/bottom exclusive; an empty or inverted rectangle fills
// nothing. Win32 keeps FillRect in user32; the subset keeps it with the other pixel rules.
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
// A one-pixel line in the pen's colour from the current position up to, not including,
// (x, y), which becomes the current position.
BOOL WINAPI LineTo(HDC hdc, int x, int y);

// The colour actually set, or CLR_INVALID outside the bitmap or clip.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);

// Opaque copy (SRCCOPY only; any other operation returns FALSE), clipped to the source and
// to the destination; the same bitmap may be source and destination.
BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                   DWORD rop);

// ---- Fonts and text ----------------------------------------------------------------------
// Text is 8-bit Windows-1252. Drawing starts at the top-left of the character cell.
#define TRANSPARENT 1
#define OPAQUE 2

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

typedef SIZE* LPSIZE;

// A positive height is the character cell (internal leading included), a negative one the
// em height, 0 the default size. The face comes from fontconfig; a family this machine does
// not have falls back to a sans face. Width, escapement, orientation, underline and
// strike-out are taken but not applied. Antialiased and ClearType quality give grey-scale
// glyphs, every other quality hinted one-bit glyphs.
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strike_out, DWORD char_set,
                         DWORD out_precision, DWORD clip_precision, DWORD quality,
                         DWORD pitch_and_family, LPCSTR face_name);

// In the DC's font (the system font when it has none), text colour, and background mode:
// OPAQUE fills the text's cells with the background colour first. `count` characters of
// `text`; a negative count draws nothing and fails.
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
// The width of the text's advance and the height of the font's cell.
BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
int WINAPI SetBkMode(HDC hdc, int mode);
