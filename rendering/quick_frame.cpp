// SPDX-License-Identifier: MIT
#include "rendering/quick_frame.h"

#include "platform/cpu.h"
#include "platform/vcl/graphics.h"
#include "platform/winapi.h"
#include "rendering/frame.h"
#include "rendering/sprites.h"
#include "simulation/bodies.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quick_frame {

namespace {

// The rectangle rules of user32, inline (platform/winapi.h): a frame asks dozens of them,
// and each call into user32 costs more than the answer.
namespace rect = w32::rect;

// Direct access to a 24-bit bitmap's pixels: the quick frame writes them itself, since a
// call into GDI costs more than the hundred pixels of a sprite.
struct Pixels {
    uint8_t* top;
    ptrdiff_t stride;
    int width, height;
    uint8_t* at(int x, int y) const { return top + y * stride + 3 * x; }
};

Pixels PixelsOf(TBitmap* b) {
    return {static_cast<uint8_t*>(b->ScanLine(0)), b->ScanLineStride(), b->GetWidth(),
            b->GetHeight()};
}

bool Usable(TBitmap* b) {
    return b && b->GetPixelFormat() == pf24bit && b->GetWidth() > 0 && b->GetHeight() > 0;
}

long long Area(const RECT& r) {
    return (long long)(r.right - r.left) * (r.bottom - r.top);
}

RECT RectOf(const Stamp& s) {
    // Stamps lie within a few hundred pixels of the vessel or are clipped away anyway, but
    // RoundCoord can give any 32-bit value: a sum past the 32-bit range gives its limit.
    auto clampAdd = [](int a, int b) {
        int sum;
        if (__builtin_add_overflow(a, b, &sum))
            return b > 0 ? INT32_MAX : INT32_MIN;
        return sum;
    };
    return {s.x, s.y, clampAdd(s.x, s.width), clampAdd(s.y, s.height)};
}

// Where a moved sprite was and is, both clipped to the back buffer: neighbouring places as
// one rectangle, far apart as two, and none that is empty.
int PlacesToRedraw(const RECT& was, const RECT& is, RECT (&out)[2]) {
    if (rect::Empty(was) || rect::Empty(is)) {
        out[0] = rect::Empty(was) ? is : was;
        return rect::Empty(out[0]) ? 0 : 1;
    }
    RECT both;
    rect::Union(both, was, is);
    auto width = [](const RECT& r) { return r.right - r.left; };
    auto height = [](const RECT& r) { return r.bottom - r.top; };
    if (width(both) <= width(was) + width(is) && height(both) <= height(was) + height(is)) {
        out[0] = both;
        return 1;
    }
    out[0] = was;
    out[1] = is;
    return 2;
}

// Where the sprites landed this frame, as columns of edges, so that the few sprites under a
// redrawn place are found four at a time: a frame redraws a handful of places and scanning
// the whole table for each of them cost more than the pixels it copies. Lane i is body
// Piston + i. A sprite that lands nowhere, and the lanes after the last body, hold edges that
// meet no place: starting after every place ends and ending before any starts.
struct Landings {
    static constexpr int Lanes = (BodyCount + 3) / 4 * 4;
    alignas(16) int32_t left[Lanes], top[Lanes], right[Lanes], bottom[Lanes];
    RECT rect[BodyCount + 1];
};

// What the last frame left, so that the next one redraws only where sprites were and are.
// Anything else that drew on the back buffer, resized it or changed its brush, and any
// change of window or of a sprite's bitmap or size, makes the next frame a full one.
struct LastFrame {
    bool valid = false;
    TBitmap* buffer = nullptr;
    HWND window = nullptr;
    unsigned long long modified = 0;
    TColor brush = 0;
    TBitmap* sprites[BodyCount + 1] = {};
    int spriteWidth[BodyCount + 1] = {}, spriteHeight[BodyCount + 1] = {};
    Stamp stamps[BodyCount + 1] = {};
    // Where each sprite landed: a frame moves two or three sprites, so only their lanes
    // change from one frame to the next.
    Landings landings;
};
LastFrame last;

// Whether nothing but the sprites' places can have changed since the last frame: only then
// may the quick frame redraw just where sprites were and are. The quick frame writes the
// pixels of the back buffer and the sprites itself, so they must be 24-bit bitmaps with
// pixels, as the last frame found them.
bool OnlySpritesMoved(const LastFrame& l) {
    if (!l.valid || l.buffer != BackBuffer || l.window != MainWindow ||
        l.modified != BackBuffer->Modified() || l.brush != BackBuffer->Canvas->Brush->Color)
        return false;
    // Every sprite is compared, the differences gathered without a branch for each: they
    // almost always all agree.
    uintptr_t differ = 0;
    for (int k = Piston; k <= BodyCount; ++k)
        differ |= reinterpret_cast<uintptr_t>(Bodies[k].sprite) ^
                  reinterpret_cast<uintptr_t>(l.sprites[k]);
    if (differ)
        return false;
    unsigned shape = 0;
    for (int k = Piston; k <= BodyCount; ++k) {
        const TBitmap* s = l.sprites[k];
        shape |= (unsigned(s->GetPixelFormat()) ^ unsigned(pf24bit)) |
                 unsigned(s->GetWidth() ^ l.spriteWidth[k]) |
                 unsigned(s->GetHeight() ^ l.spriteHeight[k]);
    }
    return shape == 0;
}

// The bodies whose rectangles share pixels with `area` (not empty), one bit per lane.
uint32_t BodiesMeeting(const Landings& landings, const RECT& area) {
    const __m128i l = _mm_set1_epi32(area.left), t = _mm_set1_epi32(area.top);
    const __m128i r = _mm_set1_epi32(area.right), b = _mm_set1_epi32(area.bottom);
    uint32_t mask = 0;
    for (int i = 0; i < Landings::Lanes; i += 4) {
        auto load = [&](const int32_t* column) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(column + i));
        };
        const __m128i pl = load(landings.left), pt = load(landings.top);
        const __m128i pr = load(landings.right), pb = load(landings.bottom);
        // Two rectangles meet when each starts before the other ends.
        __m128i meet = _mm_and_si128(_mm_cmplt_epi32(pl, r), _mm_cmpgt_epi32(pr, l));
        meet = _mm_and_si128(meet, _mm_and_si128(_mm_cmplt_epi32(pt, b), _mm_cmpgt_epi32(pb, t)));
        mask |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(meet))) << i;
    }
    return mask;
}
// One row of pixels copied between rows that do not overlap. Most rows of a frame are a
// sprite's 30 bytes or a little more, where the call to memcpy costs more than the copy.
inline void CopyRow(uint8_t* d, const uint8_t* s, size_t bytes) {
    if (bytes >= 16) {
        auto move16 = [&](size_t at) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)));
        };
        for (size_t i = 0; i + 16 < bytes; i += 16)
            move16(i);
        move16(bytes - 16); // the last 16, over some already copied
        return;
    }
    std::memcpy(d, s, bytes);
}

// One row of `pixels` pixels in the brush's colour. The vessel's brush is black, whose
// three bytes are alike, as they are for every grey: those rows are one memset.
void FillRow(uint8_t* row, size_t pixels, TColor brush) {
    const uint8_t blue = static_cast<uint8_t>(brush >> 16),
                  green = static_cast<uint8_t>(brush >> 8), red = static_cast<uint8_t>(brush);
    if (blue == green && green == red) {
        std::memset(row, blue, 3 * pixels);
        return;
    }
    for (size_t i = 0; i < pixels; ++i) {
        row[3 * i] = blue;
        row[3 * i + 1] = green;
        row[3 * i + 2] = red;
    }
}

// Redraws one rectangle of the back buffer exactly as the full frame leaves it: inside the
// vessel the brush, then every sprite in table order over it; outside the vessel what was
// there, under the same sprites.
void Redraw(const Pixels& buffer, const RECT& area, const Landings& landings, TColor brush) {
    RECT fill;
    if (rect::Intersect(fill, area, VesselRect)) {
        // The first row in the brush's colour, the others copied from it.
        uint8_t* first = buffer.at(fill.left, fill.top);
        const size_t pixels = size_t(fill.right - fill.left);
        FillRow(first, pixels, brush);
        for (int y = fill.top + 1; y < fill.bottom; ++y)
            CopyRow(buffer.at(fill.left, y), first, 3 * pixels);
    }
    // Lowest bit first: table order, so later bodies cover earlier ones as in the full frame.
    for (uint32_t under = BodiesMeeting(landings, area); under; under &= under - 1) {
        const int k = Piston + cpu::LowestBit(under);
        const RECT& s = landings.rect[k];
        RECT part;
        rect::Intersect(part, s, area);
        const Pixels sprite = PixelsOf(Bodies[k].sprite);
        const size_t bytes = 3 * size_t(part.right - part.left);
        for (int y = part.top; y < part.bottom; ++y)
            CopyRow(buffer.at(part.left, y), sprite.at(part.left - s.left, y - s.top), bytes);
    }
}

// Where body k's pixels land: its stamp, no larger than the sprite (GDI clips a transfer
// to its source).
void Land(Landings& landings, int k, Stamp s, const TBitmap* sprite) {
    s.width = std::min(s.width, sprite->GetWidth());
    s.height = std::min(s.height, sprite->GetHeight());
    RECT r = landings.rect[k] = RectOf(s);
    if (rect::Empty(r))
        r = RECT{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const int i = k - Piston;
    landings.left[i] = r.left, landings.top[i] = r.top;
    landings.right[i] = r.right, landings.bottom[i] = r.bottom;
}

void LandAll(Landings& landings, const Stamps& stamps) {
    for (int k = Piston; k <= BodyCount; ++k)
        Land(landings, k, stamps[k], Bodies[k].sprite);
    for (int i = BodyCount + 1 - Piston; i < Landings::Lanes; ++i) {
        landings.left[i] = landings.top[i] = INT32_MAX;
        landings.right[i] = landings.bottom[i] = INT32_MIN;
    }
}

} // namespace

// The quick frame: only the places of sprites that moved, `moved` holding one bit per body
// from Piston on. Each such sprite dirties where it was and where it is; those places,
// clipped to the back buffer, are redrawn and, within the vessel, copied to the window.
// The last frame's stamps and landings become this frame's.
void ComposeMoved(const Stamps& stamps, uint32_t moved) {
    const Pixels buffer = PixelsOf(BackBuffer);
    Landings& landings = last.landings;
    for (uint32_t m = moved; m; m &= m - 1) {
        const int k = Piston + cpu::LowestBit(m);
        Land(landings, k, stamps[k], Bodies[k].sprite);
    }
    const RECT whole{0, 0, buffer.width, buffer.height};
    const TColor brush = BackBuffer->Canvas->Brush->Color;
    RECT dirty[2 * (BodyCount + 1)];
    int count = 0;
    for (; moved; moved &= moved - 1) {
        const int k = Piston + cpu::LowestBit(moved);
        RECT redraw[2];
        RECT was, is;
        rect::Intersect(was, RectOf(last.stamps[k]), whole);
        rect::Intersect(is, RectOf(stamps[k]), whole);
        last.stamps[k] = stamps[k];
        const int n = PlacesToRedraw(was, is, redraw);
        for (int i = 0; i < n; ++i) {
            Redraw(buffer, redraw[i], landings, brush);
            dirty[count++] = redraw[i];
        }
    }
    // The changed places inside the vessel go to the window as one block when that copies
    // little more than they cover (moving sprites are usually close together), since each
    // transfer costs more than the pixels it moves.
    RECT block{0, 0, 0, 0};
    long long covered = 0;
    for (int i = 0; i < count; ++i) {
        if (!rect::Intersect(dirty[i], dirty[i], VesselRect))
            continue;
        covered += Area(dirty[i]);
        rect::Union(block, block, dirty[i]);
    }
    if (rect::Empty(block))
        return;
    HDC window = GetDC(MainWindow);
    HDC back = BackBuffer->Canvas->Handle;
    auto show = [&](const RECT& r) {
        BitBlt(window, r.left + ControlStripWidth, r.top, r.right - r.left, r.bottom - r.top, back,
               r.left, r.top, SRCCOPY);
    };
    if (Area(block) <= 2 * covered + 400) {
        show(block);
    } else {
        for (int i = 0; i < count; ++i)
            if (!rect::Empty(dirty[i]))
                show(dirty[i]);
    }
    ReleaseDC(MainWindow, window);
}

const Stamps& LastStamps() {
    return last.stamps;
}

bool MayFollow() {
    return OnlySpritesMoved(last) && Usable(BackBuffer);
}

// All that the next quick frame compares with, written down anew.
void RememberFullFrame(const Stamps& stamps) {
    last.modified = BackBuffer->Modified();
    last.buffer = BackBuffer;
    last.window = MainWindow;
    last.brush = BackBuffer->Canvas->Brush->Color;
    // The quick frame reads the sprites' pixels itself: it may follow only when each one
    // is a 24-bit bitmap with pixels.
    bool usable = true;
    for (int k = Piston; k <= BodyCount; ++k) {
        TBitmap* sprite = Bodies[k].sprite;
        usable = usable && Usable(sprite);
        last.sprites[k] = sprite;
        last.spriteWidth[k] = usable ? sprite->GetWidth() : 0;
        last.spriteHeight[k] = usable ? sprite->GetHeight() : 0;
        last.stamps[k] = stamps[k];
    }
    if (usable)
        LandAll(last.landings, stamps);
    last.valid = usable;
}

void Forget() {
    last = LastFrame{};
}

} // namespace quick_frame
