// SPDX-License-Identifier: MIT
// Fonts: CreateFontA finds a face through fontconfig and opens it with FreeType at the pixel
// size that gives the requested character cell. A family this machine lacks (the program asks
// for "MS Sans Serif") falls back to DejaVu Sans, then to whatever sans face fontconfig
// offers. Glyphs are rendered on first use and kept with the font, so drawing the same text
// again costs only the copying of its pixels.
#include "gdi32.h"

#include "cp1252.h"
#include "gdi_font.h"
#include "gdi_internal.h"
#include "handles.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MURVEL_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MURVEL_HAS_ADDRESS_SANITIZER
#define MURVEL_HAS_ADDRESS_SANITIZER 0
#endif

namespace w32::text {

struct Face {
    FT_Face ft = nullptr;
    // Small sizes read best as hinted one-bit glyphs; anti-aliasing is for those who ask.
    bool mono = true;
    Metrics metrics;
    std::string family;
    std::array<Glyph, 256> glyphs;
    std::array<bool, 256> rendered{};
};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The cell of the system font and of a request for height 0: the size of the classic 8-point
// dialog font on a 96-dpi screen.
constexpr int kDefaultCell = 13;
// Far beyond any text on a screen; keeps a wild height from rendering enormous glyphs.
constexpr int kLargestCell = 1000;
// Where the fallback face lives on Debian when fontconfig finds nothing at all.
constexpr const char* kLastResortFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The library, made on first use under GdiLock, which guards every FreeType call.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            return FT_Library(nullptr);
        // The native (v35) TrueType interpreter snaps stems in both directions, which is
        // what keeps one-bit glyphs of seven pixels crisp.
        FT_UInt version = 35;
        FT_Property_Set(l, "truetype", "interpreter-version", &version);
        return l;
    }();
    return lib;
}

struct Found {
    std::string file;
    int index = 0;
};

// The face fontconfig offers for the request: the family itself when installed, else DejaVu
// Sans, else its default sans face.
Found Lookup(const char* family, int weight, bool italic) {
    // Under a leak check its caches go back at exit, so that the check sees only what the
    // program lost. Elsewhere they stay: other libraries of the process may hold fontconfig's
    // caches until it ends (SDL's window decorations on Wayland draw their titles with it),
    // and FcFini while they do aborts the program at its exit.
#if defined(__SANITIZE_ADDRESS__) || MURVEL_HAS_ADDRESS_SANITIZER
    static const bool ready = FcInit() == FcTrue && std::atexit([] { FcFini(); }) == 0;
#else
    static const bool ready = FcInit() == FcTrue;
#endif
    Found f;
    if (!ready)
        return f;
    FcPattern* p = FcPatternCreate();
    if (family && *family)
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    if (FcPattern* m = FcFontMatch(nullptr, p, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file)
            f.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(m, FC_INDEX, 0, &f.index);
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    return f;
}

// Sizes the face for the cell Win32 would give: a positive height is the whole cell
// (ascent + descent from the font's Windows metrics), a negative one the em height.
bool SizeFace(Face& face, int height) {
    FT_Face ft = face.ft;
    if (!FT_IS_SCALABLE(ft)) {
        // A bitmap-only face: the strike nearest the request, with its own cell.
        if (ft->num_fixed_sizes <= 0)
            return false;
        int want = std::abs(height), best = 0;
        for (int i = 1; i < ft->num_fixed_sizes; ++i)
            if (std::abs(ft->available_sizes[i].height - want) <
                std::abs(ft->available_sizes[best].height - want))
                best = i;
        if (FT_Select_Size(ft, best) != 0)
            return false;
        face.metrics.ascent = int(ft->size->metrics.ascender >> 6);
        face.metrics.descent = int((-ft->size->metrics.descender + 63) >> 6);
        face.metrics.height = face.metrics.ascent + face.metrics.descent;
        return true;
    }
    double em = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
    double ascender = ft->ascender, descender = -ft->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascender = os2->usWinAscent;
        descender = os2->usWinDescent;
    }
    if (ascender + descender <= 0) {
        ascender = em * 0.8;
        descender = em * 0.2;
    }
    int ppem;
    if (height > 0) {
        ppem = int(std::lround(height * em / (ascender + descender)));
        face.metrics.ascent = int(std::lround(height * ascender / (ascender + descender)));
        face.metrics.descent = height - face.metrics.ascent;
    } else {
        ppem = -height;
        face.metrics.ascent = int(std::lround(ppem * ascender / em));
        face.metrics.descent = int(std::lround(ppem * descender / em));
    }
    face.metrics.height = face.metrics.ascent + face.metrics.descent;
    return FT_Set_Pixel_Sizes(ft, 0, FT_UInt(std::max(ppem, 1))) == 0;
}

Face* OpenFace(const char* family, int height, int weight, bool italic, bool mono) {
    FT_Library lib = Library();
    if (!lib)
        return nullptr;
    Found found = Lookup(family, weight, italic);
    auto face = std::make_unique<Face>();
    face->mono = mono;
    if (found.file.empty() || FT_New_Face(lib, found.file.c_str(), found.index, &face->ft) != 0) {
        face->ft = nullptr;
        if (FT_New_Face(lib, kLastResortFile, 0, &face->ft) != 0)
            return nullptr;
    }
    if (!SizeFace(*face, height)) {
        FT_Done_Face(face->ft);
        return nullptr;
    }
    face->family = face->ft->family_name ? face->ft->family_name : "";
    face->metrics.average_width = GlyphOf(*face, 'x').advance;
    return face.release();
}

void CloseFace(Face* face) {
    if (face->ft)
        FT_Done_Face(face->ft);
    delete face;
}

bool DeleteFont(HFONT font) {
    Face* face = static_cast<Face*>(HandleFree(Raw(font), Kind::Font));
    if (!face)
        return false;
    CloseFace(face);
    return true;
}

Face* SystemFace() {
    // Made once and kept for the process: DCs and controls without a font of their own fall
    // back to it, on any thread.
    static Face* face = OpenFace("MS Sans Serif", kDefaultCell, 400, false, true);
    return face;
}

} // namespace

Face* FaceOf(HFONT font) {
    Guard g(GdiLock());
    if (Face* f = Get<Face>(Raw(font), Kind::Font))
        return f;
    return SystemFace();
}

const Metrics& MetricsOf(const Face& face) {
    return face.metrics;
}

const Glyph& GlyphOf(Face& face, unsigned char c) {
    Guard g(GdiLock());
    Glyph& glyph = face.glyphs[c];
    if (face.rendered[c])
        return glyph;
    face.rendered[c] = true;
    uint32_t code = FromCp1252(c);
    FT_UInt index = code ? FT_Get_Char_Index(face.ft, code) : 0;
    FT_Int32 flags = FT_LOAD_RENDER | (face.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face.ft, index, flags) != 0)
        return glyph;
    FT_GlyphSlot slot = face.ft->glyph;
    const FT_Bitmap& b = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int(b.width);
    glyph.rows = int(b.rows);
    glyph.advance = int((slot->advance.x + 32) >> 6);
    glyph.cover.assign(size_t(glyph.width) * size_t(glyph.rows), 0);
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = b.buffer + ptrdiff_t{y} * b.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO
                            ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                            : row[x];
            glyph.cover[size_t(y) * size_t(glyph.width) + size_t(x)] = v;
        }
    }
    // A hinted glyph of a few pixels may start left of its pen or end beyond its advance (at
    // the controls' 8 pixels "S" covers pen + 1 to pen + 4 with an advance of 4), and drawn
    // so it runs into its neighbour: the "S" of "Stop" into the "t". The face stands in for
    // a raster font, whose every glyph lies inside its own cell, so the cell is widened to
    // hold the ink: the ink starts at the pen at the earliest and the advance reaches at
    // least to its end. Every text measure takes the advance from here, so the caret, the
    // hit-testing and the width limit of an edit box follow the glyphs as they are drawn.
    if (glyph.width > 0) {
        glyph.left = std::max(glyph.left, 0);
        glyph.advance = std::max(glyph.advance, glyph.left + glyph.width);
    }
    return glyph;
}

Metrics FontMetrics(HFONT font) {
    Guard g(GdiLock());
    Face* f = FaceOf(font);
    return f ? f->metrics : Metrics{};
}

std::string FontFamily(HFONT font) {
    Guard g(GdiLock());
    Face* f = FaceOf(font);
    return f ? f->family : std::string();
}

void CharacterEnds(HFONT font, const char* text, int n, int* x) {
    Guard g(GdiLock());
    Face* f = FaceOf(font);
    int pen = 0;
    for (int i = 0; i < n; ++i) {
        if (f)
            pen += GlyphOf(*f, static_cast<unsigned char>(text[i])).advance;
        x[i] = pen;
    }
}

int TextWidth(HFONT font, const char* text, int n) {
    Guard g(GdiLock());
    Face* f = FaceOf(font);
    int pen = 0;
    for (int i = 0; f && i < n; ++i)
        pen += GlyphOf(*f, static_cast<unsigned char>(text[i])).advance;
    return pen;
}

} // namespace w32::text

using namespace w32;

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strike_out, DWORD char_set,
                         DWORD out_precision, DWORD clip_precision, DWORD quality,
                         DWORD pitch_and_family, LPCSTR face_name) {
    (void)width, (void)escapement, (void)orientation, (void)underline, (void)strike_out;
    (void)char_set, (void)out_precision, (void)clip_precision, (void)pitch_and_family;
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    SetFontDeleter(&text::DeleteFont);
    if (height == 0)
        height = text::kDefaultCell;
    height = std::clamp(height, -text::kLargestCell, text::kLargestCell);
    bool smooth = quality == ANTIALIASED_QUALITY || quality == CLEARTYPE_QUALITY;
    text::Face* face = text::OpenFace(face_name, height, weight, italic != 0, !smooth);
    if (!face)
        return nullptr;
    return As<HFONT>(HandleNew(Kind::Font, face));
}
