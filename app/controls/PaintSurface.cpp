/*
 * Creates, releases and shows the off-screen surfaces that the painted controls draw into.
 */
#include "app/controls/PaintSurface.h"

PaintSurface CreatePaintSurface(ClickStatic* control, const ControlRect& rect, ClickHook press, ClickHook release,
                                ClickHook move)
{
    PaintSurface surface;
    surface.control = control;
    surface.width = rect.right - rect.left;
    surface.height = rect.bottom - rect.top;
    control->setGeometry(rect.left, rect.top, surface.width, surface.height);
    // Read after setGeometry, since the bitmap must match the new size; an empty rectangle leaves
    // it null, which the drawing code checks for.
    const QSize client = control->contentsRect().size();
    surface.bitmap = QPixmap(client.isValid() ? client : QSize(0, 0));
    if (!surface.bitmap.isNull()) surface.bitmap.fill(Qt::black);
    control->SetHooks(std::move(press), std::move(release), std::move(move));
    return surface;
}

void DestroyPaintSurface(PaintSurface& surface)
{
    surface.bitmap = QPixmap();
}

void BlitPaintSurface(const PaintSurface& surface)
{
    // Destroyed surfaces have a null bitmap and are skipped, so the control keeps its last
    // picture.
    if (!surface.control || surface.bitmap.isNull()) return;
    surface.control->ShowPicture(surface.bitmap);
}
