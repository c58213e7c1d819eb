// SPDX-License-Identifier: MIT
// The block transfers of a frame: a 10 x 10 sprite stamped on the 24-bit back buffer, the
// 120 x 280 vessel copied from the back buffer into a window surface (24 to 32 bits) and
// into a 32-bit DIB, and the vessel's clearing fill.
#include "platform/vcl/graphics.h"
#include "platform/win32_subset/surface.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TBitmap* NewBitmap(int w, int h, TPixelFormat format) {
    auto* b = new TBitmap;
    b->PixelFormat = format;
    b->Width = w;
    b->Height = h;
    return b;
}

void BM_SpriteBlit10x10(benchmark::State& state) {
    TBitmap* back = NewBitmap(349, 325, pf24bit);
    TBitmap* sprite = NewBitmap(10, 10, pf24bit);
    HDC dst = back->Canvas->Handle, src = sprite->Canvas->Handle;
    int i = 0;
    for (auto _ : state) {
        // Positions wander over the vessel as the particles do.
        benchmark::DoNotOptimize(
            BitBlt(dst, 100 + (i * 7) % 110, 20 + (i * 13) % 270, 10, 10, src, 0, 0, SRCCOPY));
        ++i;
    }
    sprite->Free();
    back->Free();
}
BENCHMARK(BM_SpriteBlit10x10);

void BM_VesselToWindowSurface(benchmark::State& state) {
    TBitmap* back = NewBitmap(349, 325, pf24bit);
    auto surface = std::make_shared<w32::Surface>();
    surface->width = 444;
    surface->height = 325;
    surface->pixels.assign(444 * 325, 0);
    HDC window = w32::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 444, 325});
    HDC src = back->Canvas->Handle;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(window, 195, 20, 120, 280, src, 100, 20, SRCCOPY));
    state.SetItemsProcessed(state.iterations() * 120 * 280);
    w32::ReleaseSurfaceDC(window);
    back->Free();
}
BENCHMARK(BM_VesselToWindowSurface);

// What a frame pays to reach the window at all: a window DC taken and given back, and one
// small transfer through it.
void BM_WindowDcAndSmallBlit(benchmark::State& state) {
    TBitmap* back = NewBitmap(349, 325, pf24bit);
    auto surface = std::make_shared<w32::Surface>();
    surface->width = 444;
    surface->height = 325;
    surface->pixels.assign(444 * 325, 0);
    HDC src = back->Canvas->Handle;
    const bool blit = state.range(0) != 0;
    for (auto _ : state) {
        HDC window = w32::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 444, 325});
        if (blit)
            benchmark::DoNotOptimize(BitBlt(window, 195, 20, 12, 12, src, 100, 20, SRCCOPY));
        w32::ReleaseSurfaceDC(window);
    }
    back->Free();
}
BENCHMARK(BM_WindowDcAndSmallBlit)->Arg(0)->Arg(1);

void BM_Vessel24To32Dib(benchmark::State& state) {
    TBitmap* back = NewBitmap(349, 325, pf24bit);
    TBitmap* screen = NewBitmap(444, 325, pf32bit);
    HDC dst = screen->Canvas->Handle, src = back->Canvas->Handle;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(dst, 195, 20, 120, 280, src, 100, 20, SRCCOPY));
    state.SetItemsProcessed(state.iterations() * 120 * 280);
    screen->Free();
    back->Free();
}
BENCHMARK(BM_Vessel24To32Dib);

void BM_VesselClear24(benchmark::State& state) {
    TBitmap* back = NewBitmap(349, 325, pf24bit);
    TCanvas* canvas = back->Canvas;
    canvas->Brush->Color = clBlack;
    for (auto _ : state)
        canvas->FillRect(TRect(100, 20, 220, 300));
    state.SetItemsProcessed(state.iterations() * 120 * 280);
    back->Free();
}
BENCHMARK(BM_VesselClear24);

} // namespace
