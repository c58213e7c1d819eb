// SPDX-License-Identifier: MIT
// The bodies' sprites (and, through back_buffer.h, the back buffer they are stamped on).
#pragma once

#include "rendering/back_buffer.h"

class TBitmap;

// The width of the piston's sprite, and of the piston's stamp in every frame.
extern int PistonWidth;

// Creates body k's sprite, `width` wide and as tall as a particle's side: a yellow inside
// and a one-pixel red frame.
void DrawSprite(int k, int width);

// Frees every body's sprite, in table order, the piston's first.
void FreeSprites();

// The sprites' module as a new process starts it: no piston width yet. The sprites
// themselves are the body table's (ForgetBodies).
void ForgetSprites();
