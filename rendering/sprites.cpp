// SPDX-License-Identifier: MIT
#include "rendering/sprites.h"

#include "platform/vcl/graphics.h"
#include "simulation/bodies.h"
#include "simulation/physics.h"

int PistonWidth = 0;

void DrawSprite(int k, int width) {
    TBitmap* sprite = new TBitmap;
    Bodies[k].sprite = sprite;
    sprite->PixelFormat = pf24bit;
    // Every body is as tall as a particle's side, the distance at which the physics has two
    // bodies touch, so that sprites meet on the screen where the bodies meet.
    const int side = physics::ParticleSizePixels;
    sprite->Width = width;
    sprite->Height = side;
    // The fill leaves out the bottom row, and a particle's right column; the frame covers
    // them, so nothing depends on what a new bitmap holds.
    sprite->Canvas->Brush->Color = clYellow;
    sprite->Canvas->FillRect(Rect(0, 0, k == Piston ? width : side - 1, side - 1));
    sprite->Canvas->Pen->Color = clRed;
    sprite->Canvas->MoveTo(0, 0);
    sprite->Canvas->LineTo(width - 1, 0);
    sprite->Canvas->LineTo(width - 1, side - 1);
    sprite->Canvas->LineTo(0, side - 1);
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
