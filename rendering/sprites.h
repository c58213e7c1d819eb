// SPDX-License-Identifier: MIT
// The off-screen back buffer on which every frame is composed, and the bodies' sprites.
#pragma once

class TBitmap;

// The picture right of the control strip: 24 bits a pixel, 0 x 0 until the first resize.
// Freed by the worker as it ends.
extern TBitmap* BackBuffer;

// The width of the piston's sprite, and of the piston's stamp in every frame.
extern int PistonWidth;

// Creates BackBuffer with no size yet.
void CreateBackBuffer();

// Creates body k's sprite, `width` x 10: a yellow inside and a one-pixel red frame.
void DrawSprite(int k, int width);

// Frees every body's sprite, in table order, the piston's first.
void FreeSprites();
