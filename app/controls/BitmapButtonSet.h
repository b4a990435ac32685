// The painted buttons: two faces (normal and pressed), a caption drawn over the face, and
// the pressed state. A button's slot is its command id.
//
// The slots live in one process-wide table; the set object is the window's handle on it.
#pragma once

#include <QColor>
#include <QFont>
#include <string>

#include "app/controls/PaintSurface.h"

inline constexpr int32_t kMaxButtons = 64;

using ButtonHook = void (*)(int32_t id);

// Caption colours of an enabled and of a disabled button.
inline const QColor kCaptionEnabled(0, 100, 0);
inline const QColor kCaptionDisabled(100, 100, 50);

class BitmapButtonSet {
public:
    // Stores the two hooks, empties the table and adds the first button.
    BitmapButtonSet(ButtonHook press, ButtonHook release, ClickStatic* control, const ControlRect& rect,
                    const std::string& caption, int normalId, int pressedId, int32_t commandId);
    // Destroys the surfaces of every slot.
    ~BitmapButtonSet();
    BitmapButtonSet(const BitmapButtonSet&) = delete;
    BitmapButtonSet& operator=(const BitmapButtonSet&) = delete;

    // Adds a button in the next slot; a table that is full ignores it.
    void Add(ClickStatic* control, const ControlRect& rect, const std::string& caption, int normalId,
             int pressedId, int32_t commandId);
    // Draws the slot's face and caption into its surface.
    static void Render(int32_t slot);
    // Copies every slot's surface onto its control, in order.
    void PaintAll();

    static int32_t Count();
    static const PaintSurface& Surface(int32_t slot);
    static bool IsPressed(int32_t slot);
    // The font of the captions.
    static QFont CaptionFont();

    // The handlers the buttons' controls call.
    static void OnPress(int32_t x, int32_t y, int32_t id);
    static void OnRelease(int32_t x, int32_t y, int32_t id);
};
