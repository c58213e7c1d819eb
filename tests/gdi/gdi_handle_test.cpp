// SPDX-License-Identifier: MIT
// Handles and selection: stale and wrong-kind handles fail the Win32 way, a selected object
// cannot be deleted, a bitmap lives in one DC at a time, and nothing leaks.
#include "gdi_support.h"
#include "platform/win32_subset/surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using gdi_test::DibDc;
using gdi_test::GdiCounts;

namespace {

// Follows GDI handles from creation through selection into a DC to deletion, and checks what each
// stage refuses. NewDib makes bare bitmaps for tests that do their own selecting, while DibDc
// supplies a bitmap already paired with a DC where pixels matter. Some tests take a GdiCounts
// snapshot first and compare it at the end, so everything made in between must be released before
// that comparison. Font deletion, text state, the limits of DIB creation and concurrent drawing
// are covered as well.
HBITMAP NewDib(int w, int h, int bpp, void** bits = nullptr) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height asks for a top-down bitmap, so callers pass a positive h and get row 0
    // stored first.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    info.bmiHeader.biCompression = BI_RGB;
    // Gives the call somewhere to put the bits pointer when the caller does not want it.
    void* unused;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits ? bits : &unused, nullptr, 0);
}

TEST(GdiHandles, EveryCallOnADeletedDcFails) {
    const GdiCounts start = GdiCounts::Now();
    // A live DC to pair with the dead one, so BitBlt can be tried with the dead handle as
    // destination and then as source.
    HDC other = CreateCompatibleDC(nullptr);
    HDC dead = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = NewDib(4, 4, 24);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteDC(dead));
    RECT r{0, 0, 1, 1};
    POINT p;
    EXPECT_FALSE(DeleteDC(dead));
    EXPECT_EQ(SelectObject(dead, bitmap), nullptr);
    EXPECT_EQ(FillRect(dead, &r, brush), 0);
    EXPECT_FALSE(MoveToEx(dead, 1, 1, &p));
    EXPECT_FALSE(LineTo(dead, 2, 2));
    EXPECT_EQ(SetPixel(dead, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dead, 0, 0), CLR_INVALID);
    EXPECT_FALSE(BitBlt(dead, 0, 0, 1, 1, other, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(other, 0, 0, 1, 1, dead, 0, 0, SRCCOPY));
    EXPECT_EQ(CreateCompatibleDC(dead), nullptr);
    EXPECT_EQ(w32::DcBitmap(dead), nullptr);
    EXPECT_EQ(w32::DcTextColor(dead), CLR_INVALID);
    EXPECT_FALSE(w32::ReleaseSurfaceDC(dead));
    // A new DC may reuse the slot; the old handle must still be refused.
    HDC reused = CreateCompatibleDC(nullptr);
    EXPECT_NE(reused, dead);
    EXPECT_EQ(GetPixel(dead, 0, 0), CLR_INVALID);
    DeleteDC(reused);
    DeleteDC(other);
    DeleteObject(bitmap);
    DeleteObject(brush);
    // Also shows that the refused calls left nothing behind, such as a DC made by
    // CreateCompatibleDC(dead).
    EXPECT_EQ(GdiCounts::Now(), start);
}

TEST(GdiHandles, EveryCallOnADeletedObjectFails) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = NewDib(4, 4, 32);
    HBRUSH brush = CreateSolidBrush(0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    ASSERT_TRUE(DeleteObject(bitmap));
    ASSERT_TRUE(DeleteObject(brush));
    ASSERT_TRUE(DeleteObject(pen));
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    EXPECT_EQ(SelectObject(dc, pen), nullptr);
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    EXPECT_EQ(w32::BitmapWrites(bitmap), 0u);
    // The DC still has its own objects and still draws.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 255, 255)), RGB(255, 255, 255));
    // The default bitmap is shared by new DCs, so a white pixel left here could show up in another
    // test.
    SetPixel(dc, 0, 0, 0);
    DeleteDC(dc);
}

TEST(GdiHandles, WrongKindsAreRefused) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_FALSE(DeleteObject(dc)) << "a DC is not a GDI object to DeleteObject";
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(brush)));
    EXPECT_EQ(SelectObject(dc, dc), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(brush), brush), nullptr);
    // Null is refused as an object rather than taken as a request to deselect.
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_FALSE(DeleteObject(nullptr));
    DeleteObject(brush);
    DeleteDC(dc);
}

TEST(GdiSelection, ReturnsThePreviousObjectAndStartsWithWin32Defaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBITMAP bitmap = NewDib(2, 2, 24);
    HBITMAP default_bitmap = w32::DcBitmap(dc);
    ASSERT_NE(default_bitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, bitmap), default_bitmap);
    // The bitmap is already in a DC, but it is this one, so the call succeeds and reports the
    // bitmap itself as the previous object.
    EXPECT_EQ(SelectObject(dc, bitmap), bitmap) << "selecting it again changes nothing";
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
    // Putting the default back releases the bitmap; without it the DeleteObject below would be
    // refused.
    EXPECT_EQ(SelectObject(dc, default_bitmap), bitmap);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(dc);
}

TEST(GdiSelection, ASelectedObjectCannotBeDeleted) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBITMAP bitmap = NewDib(2, 2, 24);
    // The previous objects are kept because selecting them again is how the new ones are released
    // before deletion.
    HGDIOBJ b0 = SelectObject(dc, brush);
    HGDIOBJ p0 = SelectObject(dc, pen);
    HGDIOBJ m0 = SelectObject(dc, bitmap);
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(bitmap));
    // Still whole and still drawn on after the refusals.
    EXPECT_EQ(SetPixel(dc, 1, 1, RGB(5, 6, 7)), RGB(5, 6, 7));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(5, 6, 7));
    SelectObject(dc, b0);
    SelectObject(dc, p0);
    SelectObject(dc, m0);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(dc);
}

TEST(GdiSelection, DeletingTheDcFreesWhatItHeld) {
    const GdiCounts start = GdiCounts::Now();
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBITMAP bitmap = NewDib(2, 2, 24);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
    SelectObject(dc, bitmap);
    // Nothing is selected back first: deleting the DC alone must release all three objects, or the
    // deletes below would fail.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GdiCounts::Now(), start);
}

TEST(GdiSelection, ABitmapLivesInOneDcAtATime) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(a);
    HBITMAP bitmap = NewDib(2, 2, 32);
    HGDIOBJ a0 = SelectObject(a, bitmap);
    // The refusal must leave both DCs as they were, which the next two checks confirm.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_EQ(w32::DcBitmap(a), bitmap);
    EXPECT_NE(w32::DcBitmap(b), bitmap);
    SelectObject(a, a0);
    // Once the first DC has given the bitmap up, the second may take it; the non-null result is
    // the default bitmap it held.
    HGDIOBJ b0 = SelectObject(b, bitmap);
    EXPECT_NE(b0, nullptr);
    EXPECT_EQ(w32::DcBitmap(b), bitmap);
    SelectObject(b, b0);
    // The default bitmap, unlike a DIB, is in every new DC at once.
    EXPECT_EQ(w32::DcBitmap(a), w32::DcBitmap(b));
    DeleteObject(bitmap);
    DeleteDC(a);
    DeleteDC(b);
}

TEST(GdiSelection, StockObjectsSurviveDeleteObject) {
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    // Deleting a stock object reports success but has no effect, so the same handle must still
    // fill below.
    EXPECT_TRUE(DeleteObject(white));
    DibDc d(1, 1, 24, true);
    RECT r{0, 0, 1, 1};
    EXPECT_NE(FillRect(d.dc, &r, static_cast<HBRUSH>(white)), 0);
    EXPECT_EQ(d.Raw(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetStockObject(12345), nullptr);
}

TEST(GdiFont, FontsAreSelectedByHandleAndGuardedWhileSelected) {
    // Fonts are made by the text code; here a bare handle of the font kind stands in.
    static int font_object;
    // Static so that the deleter lambda can count without capturing anything.
    static int deleted;
    // A static keeps its value if the test is repeated in the same process, so it is reset here.
    deleted = 0;
    // Both fonts share one payload address; only their handles tell them apart.
    auto new_font = [] { return w32::As<HFONT>(w32::HandleNew(w32::Kind::Font, &font_object)); };
    HFONT f1 = new_font(), f2 = new_font();
    // The default font outlives a single DC, so it is cleared to make the DC below start with no
    // font.
    w32::SetDefaultFont(nullptr);
    // DeleteObject on a font ends up here; the result says whether the handle was really freed.
    w32::SetFontDeleter([](HFONT f) {
        ++deleted;
        return w32::HandleFree(w32::Raw(f), w32::Kind::Font) != nullptr;
    });
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(w32::DcFont(dc), nullptr);
    // Null means two things in this test. Here it is the previous font, as the DC had none, and
    // the next check shows f1 was selected. For the deleted font further down it means failure,
    // and the DC keeps f2.
    EXPECT_EQ(SelectObject(dc, f1), nullptr) << "no default font was set";
    EXPECT_EQ(w32::DcFont(dc), f1);
    EXPECT_EQ(SelectObject(dc, f2), f1);
    // f2 is selected, so the refusal must come before the deleter runs and the count stays at 0.
    EXPECT_FALSE(DeleteObject(f2));
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(DeleteObject(f1));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(SelectObject(dc, f1), nullptr) << "a deleted font";
    EXPECT_EQ(w32::DcFont(dc), f2);
    w32::SetDefaultFont(f2);
    HDC fresh = CreateCompatibleDC(nullptr);
    EXPECT_EQ(w32::DcFont(fresh), f2);
    // Both DCs hold f2, one by selection and one by default, so both must go before f2 can be
    // deleted.
    DeleteDC(fresh);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(f2));
    EXPECT_EQ(deleted, 2);
    HDC after = CreateCompatibleDC(nullptr);
    EXPECT_EQ(w32::DcFont(after), nullptr) << "a deleted default font is not handed out";
    DeleteDC(after);
    // Removes the callback so that later tests do not run this one's deleter.
    w32::SetFontDeleter(nullptr);
}

TEST(GdiText, TextStateSlotsKeepWin32Defaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(w32::DcTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(w32::DcBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(w32::DcBkMode(dc), 2);
    EXPECT_EQ(w32::DcSetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(w32::DcTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(w32::DcSetBkMode(dc, 1), 2);
    // An unknown mode returns 0 and leaves the earlier mode of 1 in place, as the next check
    // shows.
    EXPECT_EQ(w32::DcSetBkMode(dc, 7), 0);
    EXPECT_EQ(w32::DcBkMode(dc), 1);
    DeleteDC(dc);
}

struct DibCase {
    const char* name;
    LONG width, height;
    WORD planes, bpp;
    DWORD compression;
    UINT usage;
    bool with_section;
};

TEST(GdiDib, RefusesWhatItCannotMakeAndClearsTheBitsPointer) {
    // Each row asks for something that must be refused. The last one is a size problem: 70000 x
    // 70000 pixels of 4 bytes is 19.6 billion bytes, more than a 32-bit size can hold.
    const DibCase cases[] = {
        {"8 bits", 4, 4, 1, 8, BI_RGB, DIB_RGB_COLORS, false},
        {"16 bits", 4, 4, 1, 16, BI_RGB, DIB_RGB_COLORS, false},
        {"zero width", 0, 4, 1, 24, BI_RGB, DIB_RGB_COLORS, false},
        {"negative width", -4, 4, 1, 24, BI_RGB, DIB_RGB_COLORS, false},
        {"zero height", 4, 0, 1, 24, BI_RGB, DIB_RGB_COLORS, false},
        {"two planes", 4, 4, 2, 24, BI_RGB, DIB_RGB_COLORS, false},
        {"bit fields", 4, 4, 1, 32, 3, DIB_RGB_COLORS, false},
        {"palette colours", 4, 4, 1, 24, BI_RGB, 1, false},
        {"file section", 4, 4, 1, 24, BI_RGB, DIB_RGB_COLORS, true},
        {"beyond memory", 70000, -70000, 1, 32, BI_RGB, DIB_RGB_COLORS, false},
    };
    // Compared again after the loop, so a refused call that still left a bitmap handle behind is
    // noticed.
    const int bitmaps = w32::HandleCount(w32::Kind::Bitmap);
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = c.width;
        info.bmiHeader.biHeight = c.height;
        info.bmiHeader.biPlanes = c.planes;
        info.bmiHeader.biBitCount = c.bpp;
        info.bmiHeader.biCompression = c.compression;
        // Starts non-null, so finding null afterwards proves that the call cleared it.
        void* bits = &info;
        // Only its address is used, as a non-null section argument.
        int section = 0;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, c.usage, &bits,
                                   c.with_section ? &section : nullptr, 0),
                  nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    // Any non-null value will do, so the variable's own address serves.
    void* bits = &bits;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(w32::HandleCount(w32::Kind::Bitmap), bitmaps);
}

TEST(GdiDib, StartsZeroedWithRowsPaddedToFourBytes) {
    for (int bpp : {24, 32}) {
        // At 24 bits these widths need 3, 6, 9, 12 and 15 bytes, padded to 4, 8, 12, 12 and 16. At
        // 32 bits there is no padding.
        for (int w : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, width " << w);
            DibDc d(w, 3, bpp, false);
            ASSERT_NE(d.bits, nullptr);
            // Runs over the whole stride, so padding bytes must start at zero too.
            for (int i = 0; i < d.Stride() * 3; ++i)
                ASSERT_EQ(d.bits[i], 0);
            // The bottom-up layout's last stored byte belongs to the top row.
            SetPixel(d.dc, w - 1, 0, RGB(0x11, 0x22, 0x33));
            // Of three bottom-up rows, y = 0 is stored last, at index 2. For width 3 at 24 bits
            // the pixel starts at 2 * 12 + 2 * 3 = 30.
            const uint8_t* last = d.bits + 2 * d.Stride() + (w - 1) * (bpp / 8);
            EXPECT_EQ(last[0], 0x33);
            EXPECT_EQ(last[1], 0x22);
            EXPECT_EQ(last[2], 0x11);
            EXPECT_EQ(GetPixel(d.dc, w - 1, 0), RGB(0x11, 0x22, 0x33));
            // The first column past the right edge, a row above the top and the first row below
            // the bottom must all be refused.
            EXPECT_EQ(GetPixel(d.dc, w, 0), CLR_INVALID);
            EXPECT_EQ(GetPixel(d.dc, 0, -1), CLR_INVALID);
            EXPECT_EQ(SetPixel(d.dc, 0, 3, 0), CLR_INVALID);
        }
    }
}

// Several threads drawing, blitting and making objects at once (the worker blits while the
// window thread paints); a ThreadSanitizer build checks that GDI's lock covers it all.
TEST(GdiThreads, ConcurrentDrawingAndObjectChurnStayConsistent) {
    const GdiCounts start = GdiCounts::Now();
    {
        DibDc shared(64, 64, 24, true);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&shared, t] {
                // Even-numbered threads draw on top-down bitmaps and odd ones on bottom-up, so
                // blits to and from the bottom-up shared bitmap's opposite layout are mixed in.
                DibDc own(16, 16, 32, t % 2 == 0);
                for (int i = 0; i < 300; ++i) {
                    // The mask keeps green within one byte: i runs to 299, and 256 becomes 0.
                    HBRUSH brush = CreateSolidBrush(RGB(t, i & 255, 0));
                    RECT all{0, 0, 16, 16};
                    // Each thread keeps to its own 16-pixel column strip, such as 48 to 63 for t =
                    // 3. The threads share the DC and its bitmap but never the same pixels.
                    RECT r{t * 16, 0, t * 16 + 16, 16};
                    FillRect(own.dc, &all, brush);
                    FillRect(shared.dc, &r, brush);
                    BitBlt(shared.dc, t * 16, 16, 16, 16, own.dc, 0, 0, SRCCOPY);
                    // Reads rows 32 to 47, which no thread draws on, back over the thread's own
                    // bitmap.
                    BitBlt(own.dc, 0, 0, 16, 16, shared.dc, t * 16, 32, SRCCOPY);
                    // The brush was passed to FillRect but never selected, so it can be deleted at
                    // once.
                    DeleteObject(brush);
                }
            });
        }
        // The threads hold a reference to the shared bitmap, so they must finish before the block
        // ends and destroys it. The count below is then taken with everything released.
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(GdiCounts::Now(), start);
}

} // namespace
