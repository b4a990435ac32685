// Dialog units and the dialog font of the window resources.
//
// The resources are laid out in dialog units of the 9-point "ＭＳ Ｐゴシック" font, for
// which the main window's 455 x 446 units are 797 x 670 pixels; the same ratio converts
// every other dialog's units.
#pragma once

#include <QLabel>
#include <QRect>
#include <QSize>

inline constexpr int kMainWindowUnitsX = 455;
inline constexpr int kMainWindowUnitsY = 446;
inline constexpr int kMainWindowPixelsX = 797;
inline constexpr int kMainWindowPixelsY = 670;

inline int DialogUnitsToPixelsX(int units)
{
    return (units * kMainWindowPixelsX + kMainWindowUnitsX / 2) / kMainWindowUnitsX;
}

inline int DialogUnitsToPixelsY(int units)
{
    return (units * kMainWindowPixelsY + kMainWindowUnitsY / 2) / kMainWindowUnitsY;
}

// x, y, width, height in dialog units to a pixel rectangle.
inline QRect DialogUnitRect(int x, int y, int width, int height)
{
    const int left = DialogUnitsToPixelsX(x);
    const int top = DialogUnitsToPixelsY(y);
    return QRect(left, top, DialogUnitsToPixelsX(x + width) - left, DialogUnitsToPixelsY(y + height) - top);
}

inline QSize DialogUnitSize(int width, int height)
{
    return QSize(DialogUnitsToPixelsX(width), DialogUnitsToPixelsY(height));
}

// Places a static text at its rectangle, grown to its text where the pixel font needs more
// room than the dialog units give it.
inline void PlaceStatic(QLabel* label, const QRect& rect)
{
    const QSize hint = label->sizeHint();
    label->setGeometry(rect.x(), rect.y(), rect.width() > hint.width() ? rect.width() : hint.width(),
                       rect.height() > hint.height() ? rect.height() : hint.height());
}
