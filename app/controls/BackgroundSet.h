// The painted backgrounds: pictures drawn onto their controls as they are.
//
// The entries live in one process-wide table; the set object is the window's handle on it.
#pragma once

#include "app/controls/PaintSurface.h"

inline constexpr int32_t kMaxBackgrounds = 20;

class BackgroundSet {
public:
    // Empties the table and adds the first entry.
    BackgroundSet(ClickStatic* control, const ControlRect& rect, int bitmapId);
    // Destroys the surfaces of every entry.
    ~BackgroundSet();
    BackgroundSet(const BackgroundSet&) = delete;
    BackgroundSet& operator=(const BackgroundSet&) = delete;

    // Adds an entry; a table that is full ignores it.
    void Add(ClickStatic* control, const ControlRect& rect, int bitmapId);
    // Copies every surface onto its control, in order.
    void PaintAll();

    static int32_t Count();
    static const PaintSurface& Surface(int32_t index);
};
