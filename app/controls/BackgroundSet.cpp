/*
 * Keeps background pictures in a static table and copies them onto their controls. Add draws a
 * picture into an off-screen surface once, and PaintAll then only hands the finished surfaces
 * over. As the table is shared, constructing a second set restarts the first one's entries, so one
 * set is meant to be alive at a time.
 */
#include "app/controls/BackgroundSet.h"

#include <QPainter>

#include "app/AppResources.h"

namespace {

struct BackgroundEntry {
    PaintSurface surface;
    QPixmap picture;
};

struct BackgroundTable {
    BackgroundEntry entries[kMaxBackgrounds];
    int32_t count = 0;
};

BackgroundTable& Table()
{
    static BackgroundTable table;
    return table;
}

void Nothing(int32_t, int32_t, int32_t) {}

}  // namespace

BackgroundSet::BackgroundSet(ClickStatic* control, const ControlRect& rect, int bitmapId)
{
    // Only the count is reset; old entries are overwritten as new ones are added.
    Table().count = 0;
    Add(control, rect, bitmapId);
}

BackgroundSet::~BackgroundSet()
{
    BackgroundTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i) {
        DestroyPaintSurface(table.entries[i].surface);
        // The controls belong to others, so only the pointer is dropped.
        table.entries[i].surface.control = nullptr;
    }
    table.count = 0;
}

void BackgroundSet::Add(ClickStatic* control, const ControlRect& rect, int bitmapId)
{
    BackgroundTable& table = Table();
    if (table.count >= kMaxBackgrounds) return;
    BackgroundEntry& entry = table.entries[table.count];
    entry.surface = CreatePaintSurface(control, rect, Nothing, Nothing, nullptr);
    entry.picture = LoadResourceBitmap(bitmapId);
    // Plain copy at (0, 0): neither scaled nor centred, cut at the right and bottom.
    if (!entry.surface.bitmap.isNull() && !entry.picture.isNull()) {
        QPainter painter(&entry.surface.bitmap);
        // The source rectangle has the surface's size: on a 100 by 50 surface, a 120 by 60 picture
        // loses its last 20 columns and 10 rows.
        painter.drawPixmap(0, 0, entry.picture, 0, 0, entry.surface.width, entry.surface.height);
    }
    ++table.count;
}

void BackgroundSet::PaintAll()
{
    BackgroundTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i) BlitPaintSurface(table.entries[i].surface);
}

int32_t BackgroundSet::Count()
{
    return Table().count;
}

// The index is used as given and must be from 0 to Count() - 1.
const PaintSurface& BackgroundSet::Surface(int32_t index)
{
    return Table().entries[index].surface;
}
