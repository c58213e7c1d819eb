// SPDX-License-Identifier: MIT
#include "rendering/sprites.h"

#include "platform/vcl/graphics.h"
#include "simulation/bodies.h"

int PistonWidth = 0;

void DrawSprite(int k, int width) {
    TBitmap* sprite = new TBitmap;
    Bodies[k].sprite = sprite;
    sprite->PixelFormat = pf24bit;
    sprite->Width = width;
    sprite->Height = 10;
    // The fill leaves out the bottom row, and a particle's right column; the frame covers
    // them, so nothing depends on what a new bitmap holds.
    sprite->Canvas->Brush->Color = clYellow;
    sprite->Canvas->FillRect(Rect(0, 0, k == Piston ? width : 9, 9));
    sprite->Canvas->Pen->Color = clRed;
    sprite->Canvas->MoveTo(0, 0);
    sprite->Canvas->LineTo(width - 1, 0);
    sprite->Canvas->LineTo(width - 1, 9);
    sprite->Canvas->LineTo(0, 9);
    sprite->Canvas->LineTo(0, 0);
}

void FreeSprites() {
    for (int k = Piston; k <= BodyCount; ++k) {
        if (Bodies[k].sprite)
            Bodies[k].sprite->Free();
        Bodies[k].sprite = nullptr;
    }
}

void ForgetSprites() {
    PistonWidth = 0;
}
