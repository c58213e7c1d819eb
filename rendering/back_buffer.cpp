// SPDX-License-Identifier: MIT
#include "rendering/back_buffer.h"

#include "platform/vcl/graphics.h"
#include "rendering/frame.h"
#include "simulation/bodies.h"

// Keeps the one bitmap that frames are composed on, from creation to release, and paints its
// backdrop. LayBackground draws on the buffer it is passed, not on BackBuffer.
TBitmap* BackBuffer = nullptr;

void CreateBackBuffer() {
    BackBuffer = new TBitmap;
    BackBuffer->PixelFormat = pf24bit;
}

void DestroyBackBuffer() {
    if (BackBuffer)
        BackBuffer->Free();
    BackBuffer = nullptr;
}

void LayBackground(TBitmap* buffer, const RECT& client) {
    if (client.right != 0)
        buffer->Width = client.right - client.left - ControlStripWidth;
    buffer->Height = client.bottom - client.top;
    TCanvas* canvas = buffer->Canvas;
    canvas->Brush->Color = clSkyBlue;
    canvas->FillRect(client);
    canvas->Pen->Color = clRed;
    int width = buffer->Width, height = buffer->Height;
    // FillRect leaves out the right and bottom edges, so all four lines lie just outside
    // VesselRect, where a full frame's clearing of the vessel does not erase them.
    canvas->MoveTo(VesselRect.left - 1, 0);
    canvas->LineTo(VesselRect.left - 1, height);
    canvas->MoveTo(VesselRect.right, 0);
    canvas->LineTo(VesselRect.right, height);
    canvas->MoveTo(0, VesselRect.top - 1);
    canvas->LineTo(width, VesselRect.top - 1);
    canvas->MoveTo(0, VesselRect.bottom);
    canvas->LineTo(width, VesselRect.bottom);
    canvas->Brush->Color = clBlack;
}
