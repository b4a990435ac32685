// Off-screen drawing surfaces of the painted controls: one picture of the control's size,
// drawn at leisure and copied onto the control in one block.
#pragma once

#include <QPixmap>
#include <cstdint>

#include "app/controls/ClickStatic.h"

// Left, top, right, bottom in the parent's client coordinates.
struct ControlRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct PaintSurface {
    ClickStatic* control = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    QPixmap bitmap;  // the control's client size; null when destroyed
};

// Places the control at the rectangle, hooks it and gives it a surface of its size.
PaintSurface CreatePaintSurface(ClickStatic* control, const ControlRect& rect, ClickHook press, ClickHook release,
                                ClickHook move);
// Releases the surface's picture.
void DestroyPaintSurface(PaintSurface& surface);
// Copies the whole surface, unscaled, onto its control.
void BlitPaintSurface(const PaintSurface& surface);
