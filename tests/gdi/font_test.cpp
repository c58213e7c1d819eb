// SPDX-License-Identifier: MIT
// Fonts and text: the character cell CreateFontA promises, the fallback for a family this
// machine lacks, text drawn in the DC's colours and modes, deleting fonts, and the
// Windows-1252 conversions the controls rely on.
#include "gdi_support.h"
#include "platform/display/headless.h"
#include "platform/win32_subset/cp1252.h"
#include "platform/win32_subset/gdi_font.h"
#include "platform/win32_subset/handles.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

HFONT Font(int height, const char* face, int weight = 0) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// A memory DC on a white 32-bit DIB of w x h.
struct Canvas : gdi_test::DibDc {
    const int w, h;
    Canvas(int width, int height) : DibDc(width, height, 32, true), w(width), h(height) {
        Clear(RGB(255, 255, 255));
    }
    // The pixel as 0x00RRGGBB, as the DIB stores it.
    uint32_t at(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(bits)[y * w + x] & 0xFFFFFF;
    }
    RECT InkBounds(uint32_t background = 0xFFFFFF) const {
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x), r.right = std::max<LONG>(r.right, x + 1);
                    r.top = std::min<LONG>(r.top, y), r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

TEST(Font, APositiveHeightIsTheWholeCharacterCell) {
    for (int height : {8, 13, 20, 32}) {
        SCOPED_TRACE(height);
        HFONT f = Font(height, "MS Sans Serif");
        ASSERT_NE(f, nullptr);
        w32::text::Metrics m = w32::text::FontMetrics(f);
        EXPECT_EQ(m.height, height);
        EXPECT_EQ(m.ascent + m.descent, height);
        EXPECT_GT(m.descent, 0);
        Canvas c(200, 60);
        SelectObject(c.dc, f);
        SIZE s{};
        ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "Visible", 7, &s));
        EXPECT_EQ(s.cy, height);
        EXPECT_GT(s.cx, 7 * height / 5);
        // Drawn, the letters stay inside the cell.
        TextOutA(c.dc, 10, 10, "Visible", 7);
        RECT ink = c.InkBounds();
        EXPECT_GE(ink.top, 10);
        EXPECT_LE(ink.bottom, 10 + height);
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 10 + s.cx + 1);
        SelectObject(c.dc, nullptr);
        DeleteDC(c.dc);
        c.dc = nullptr;
        EXPECT_TRUE(DeleteObject(f));
    }
    // A negative height is the em: the cell is taller.
    HFONT em = Font(-12, "DejaVu Sans");
    EXPECT_GT(w32::text::FontMetrics(em).height, 12);
    DeleteObject(em);
}

TEST(Font, AMissingFamilyFallsBackToDejaVuSansAndAPresentOneIsUsed) {
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {{"MS Sans Serif", "DejaVu Sans"},
                 {"No Such Family At All", "DejaVu Sans"},
                 {"", "DejaVu Sans"},
                 {nullptr, "DejaVu Sans"},
                 {"DejaVu Serif", "DejaVu Serif"},
                 {"DejaVu Sans Mono", "DejaVu Sans Mono"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "(null)");
        HFONT f = Font(8, c.asked);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(w32::text::FontFamily(f), c.found);
        DeleteObject(f);
    }
    // Handle 0 is the system font, which has a face too.
    EXPECT_EQ(w32::text::FontFamily(nullptr), "DejaVu Sans");
    EXPECT_GT(w32::text::FontMetrics(nullptr).height, 8);
}

TEST(Font, TextTakesTheTextColourAndAnOpaqueModeFillsTheCells) {
    HFONT f = Font(13, "MS Sans Serif");
    Canvas c(120, 40);
    SelectObject(c.dc, f);
    SetTextColor(c.dc, RGB(200, 0, 0));
    SetBkMode(c.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(c.dc, 5, 5, "Go", 2));
    int red = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t v = c.at(x, y);
            red += v == 0xC80000;
            other += v != 0xC80000 && v != 0xFFFFFF; // one-bit glyphs: no blended pixels
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(other, 0);

    SIZE s{};
    GetTextExtentPoint32A(c.dc, "Go", 2, &s);
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(0, 0, 255));
    TextOutA(c.dc, 5, 22, "Go", 2);
    RECT cell{5, 22, 5 + s.cx, 22 + s.cy};
    EXPECT_EQ(c.at(cell.left, cell.top), 0x0000FFu);
    EXPECT_EQ(c.at(cell.right - 1, cell.bottom - 1), 0x0000FFu);
    EXPECT_EQ(c.at(cell.right, cell.top), 0xFFFFFFu);
    EXPECT_EQ(c.at(cell.left, cell.bottom), 0xFFFFFFu);
    // Nothing at all, or a bad count: no drawing.
    EXPECT_TRUE(TextOutA(c.dc, 0, 0, "", 0));
    EXPECT_FALSE(TextOutA(c.dc, 0, 0, "x", -1));
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "x", 1));
    SelectObject(c.dc, nullptr);
    DeleteDC(c.dc);
    c.dc = nullptr;
    DeleteObject(f);
}

// The characters the controls can show: printable ASCII and every character Windows-1252
// defines in its upper half (an edit box takes them typed or pasted).
std::vector<unsigned char> ControlCharacters() {
    std::vector<unsigned char> out;
    for (int c = 0x20; c <= 0x7E; ++c)
        out.push_back(static_cast<unsigned char>(c));
    for (int c = 0x80; c <= 0xFF; ++c)
        if (w32::text::FromCp1252(static_cast<unsigned char>(c)))
            out.push_back(static_cast<unsigned char>(c));
    return out;
}

// At the controls' font (8 pixels, "MS Sans Serif" as the program asks) every glyph stays
// inside its own cell, from its pen position to the next one, and a pair is drawn as its
// two glyphs drawn alone side by side: no two glyphs of any text overlap.
TEST(Font, NoTwoGlyphsOfTheControlFontOverlap) {
    HFONT f = Font(8, "MS Sans Serif");
    constexpr int Pen = 4, Top = 2;
    Canvas c(48, 14);
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(0, 0, 0));
    const RECT all{0, 0, c.w, c.h};
    auto draw = [&](const std::string& text, int x) {
        FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        TextOutA(c.dc, x, Top, text.data(), int(text.size()));
    };
    auto ink = [&] {
        std::vector<bool> out(size_t(c.w * c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                out[size_t(y * c.w + x)] = c.at(x, y) != 0xFFFFFF;
        return out;
    };

    const std::vector<unsigned char> chars = ControlCharacters();
    ASSERT_EQ(chars.size(), 95u + 123u);
    struct Alone {
        int advance;
        std::vector<bool> ink; // drawn with its pen at Pen
    };
    std::vector<Alone> alone(256);
    for (unsigned char ch : chars) {
        SCOPED_TRACE(testing::Message() << "character 0x" << std::hex << int(ch));
        const std::string text(1, static_cast<char>(ch));
        SIZE s{};
        ASSERT_TRUE(GetTextExtentPoint32A(c.dc, text.data(), 1, &s));
        draw(text, Pen);
        alone[ch] = Alone{int(s.cx), ink()};
        RECT box = c.InkBounds();
        if (box.right > box.left) {
            EXPECT_GE(box.left, Pen);
            EXPECT_LE(box.right, Pen + s.cx);
        }
    }
    for (unsigned char a : chars) {
        for (unsigned char b : chars) {
            const std::string text{static_cast<char>(a), static_cast<char>(b)};
            draw(text, Pen);
            const std::vector<bool> pair = ink();
            const int shift = alone[a].advance;
            int wrong = 0, shared = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const bool first = alone[a].ink[size_t(y * c.w + x)];
                    const bool second = x >= shift && alone[b].ink[size_t(y * c.w + x - shift)];
                    wrong += pair[size_t(y * c.w + x)] != (first || second);
                    shared += first && second;
                }
            ASSERT_EQ(wrong, 0) << "characters 0x" << std::hex << int(a) << " and 0x" << int(b);
            ASSERT_EQ(shared, 0) << "characters 0x" << std::hex << int(a) << " and 0x" << int(b);
        }
    }
    // "Stop", as the Go button shows it while the gas runs: a blank column parts "S" and
    // "t", where the "S" used to run into the "t".
    draw("St", Pen);
    const int t = Pen + alone['S'].advance;
    for (int y = 0; y < c.h; ++y)
        EXPECT_EQ(c.at(t, y), 0xFFFFFFu) << "row " << y;
    SelectObject(c.dc, nullptr);
    DeleteObject(f);
}

TEST(Font, DeleteObjectFreesAFontButNotWhileADcHoldsIt) {
    const int before = w32::HandleCount(w32::Kind::Font);
    HFONT f = Font(8, "MS Sans Serif");
    EXPECT_EQ(w32::HandleCount(w32::Kind::Font), before + 1);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, f);
    EXPECT_FALSE(DeleteObject(f));
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_EQ(w32::HandleCount(w32::Kind::Font), before);
    EXPECT_FALSE(DeleteObject(f)); // stale now
}

TEST(Font, WindowsCodePageConversions) {
    using namespace w32::text;
    struct Case {
        uint32_t code_point;
        int ansi;
    } cases[] = {{'A', 'A'},     {0xE9, 0xE9}, {0x20AC, 0x80}, {0x2122, 0x99},
                 {0x0178, 0x9F}, {0x81, -1},   {0x4E2D, -1},   {0x1F600, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ToCp1252(c.code_point), c.ansi) << std::hex << c.code_point;
        if (c.ansi >= 0) {
            EXPECT_EQ(FromCp1252(static_cast<unsigned char>(c.ansi)), c.code_point);
        }
    }
    // The stand-in for what could not be read is the default character of Windows' own
    // conversion (one way only: '?' is '?').
    EXPECT_EQ(ToCp1252(0xFFFD), '?');
    EXPECT_EQ(FromCp1252(0x81), 0u);
    std::string out;
    EXPECT_TRUE(Utf8ToCp1252("a\xC3\xA9\xE2\x82\xAC", &out));
    EXPECT_EQ(out, "a\xE9\x80");
    EXPECT_EQ(Cp1252ToUtf8(out), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_FALSE(Utf8ToCp1252("\xE4\xB8\xAD", &out)); // not in the code page
    // Ill-formed bytes are read as utf8.h reads them: one '?' for each maximal subpart.
    struct Bad {
        const char* utf8;
        const char* ansi;
    } bad[] = {{"1\xC3", "1?"},
               {"\xFF"
                "5",
                "?5"},
               {"\xC0\xAF", "??"},
               {"\xED\xA0\x80", "???"}};
    for (const Bad& b : bad) {
        EXPECT_TRUE(Utf8ToCp1252(b.utf8, &out)) << b.utf8;
        EXPECT_EQ(out, b.ansi);
    }
}

} // namespace
