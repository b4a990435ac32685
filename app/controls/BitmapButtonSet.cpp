/*
 * Draws push buttons with two faces and a caption, and forwards their presses and releases to two
 * hooks. The controls call the static OnPress and OnRelease with their command id, which is used
 * directly as the index into a static table. Each handler updates the slot's state, redraws its
 * surface with Render, copies it to the control and then calls the window's hook. Since table and
 * hooks are shared, one set is meant to be alive at a time.
 */
#include "app/controls/BitmapButtonSet.h"

#include <QPainter>

#include "app/AppResources.h"

namespace {

struct ButtonSlot {
    PaintSurface surface;
    QString caption;
    QPixmap normal;
    QPixmap pressed;
    bool isPressed = false;
};

struct ButtonTable {
    ButtonSlot buttons[kMaxButtons];
    int32_t count = 0;
    ButtonHook pressHook = nullptr;
    ButtonHook releaseHook = nullptr;
};

ButtonTable& Table()
{
    static ButtonTable table;
    return table;
}

// Guards against ids outside the filled slots, such as the -1 a control has before SetCommandId.
bool ValidSlot(int32_t slot)
{
    return slot >= 0 && slot < Table().count;
}

}  // namespace

BitmapButtonSet::BitmapButtonSet(ButtonHook press, ButtonHook release, ClickStatic* control, const ControlRect& rect,
                                 const std::string& caption, int normalId, int pressedId, int32_t commandId)
{
    ButtonTable& table = Table();
    table.pressHook = press;
    table.releaseHook = release;
    table.count = 0;
    Add(control, rect, caption, normalId, pressedId, commandId);
}

BitmapButtonSet::~BitmapButtonSet()
{
    ButtonTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i) {
        DestroyPaintSurface(table.buttons[i].surface);
        table.buttons[i].surface.control = nullptr;
    }
    // With the count at 0, ValidSlot refuses every id, so a control that still holds the handlers
    // can call them without effect.
    table.count = 0;
    table.pressHook = nullptr;
    table.releaseHook = nullptr;
}

// `commandId` has to equal the slot the button gets, which is the count before the call: the third
// button added needs id 2. Another value would make its clicks act on a different slot or on none.
void BitmapButtonSet::Add(ClickStatic* control, const ControlRect& rect, const std::string& caption, int normalId,
                          int pressedId, int32_t commandId)
{
    ButtonTable& table = Table();
    if (table.count >= kMaxButtons) return;
    ButtonSlot& slot = table.buttons[table.count];
    slot.surface = CreatePaintSurface(control, rect, OnPress, OnRelease, nullptr);
    slot.normal = LoadResourceBitmap(normalId);
    slot.pressed = LoadResourceBitmap(pressedId);
    slot.caption = QString::fromStdString(caption);
    control->SetCommandId(commandId);
    slot.isPressed = false;
    // Counted before Render, which refuses a slot that is not yet below the count.
    ++table.count;
    Render(table.count - 1);
}

QFont BitmapButtonSet::CaptionFont()
{
    QFont font = DialogFont();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// Changes only the off-screen surface; nothing shows until BlitPaintSurface or PaintAll hands it
// to the control.
void BitmapButtonSet::Render(int32_t index)
{
    if (!ValidSlot(index)) return;
    ButtonSlot& slot = Table().buttons[index];
    PaintSurface& surface = slot.surface;
    if (surface.bitmap.isNull()) return;

    QPainter painter(&surface.bitmap);
    // The white ground covers the previous face and caption, which would otherwise show through
    // where the new face is missing, smaller or transparent.
    painter.fillRect(0, 0, surface.width, surface.height, QColor(255, 255, 255));
    // Plain copy at (0, 0), unscaled.
    const QPixmap& face = slot.isPressed ? slot.pressed : slot.normal;
    if (!face.isNull()) painter.drawPixmap(0, 0, face, 0, 0, surface.width, surface.height);

    // The enabled state is read at drawing time, so after enabling or disabling a control the slot
    // needs another Render and a blit for the caption colour to follow.
    const bool enabled = surface.control && surface.control->isEnabled();
    painter.setPen(enabled ? kCaptionEnabled : kCaptionDisabled);
    painter.setFont(CaptionFont());
    painter.setClipRect(0, 0, surface.width, surface.height);
    // One line, left-aligned and centred vertically in 2, 2 .. 210, 28.
    painter.drawText(QRect(2, 2, 208, 26), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, slot.caption);
}

void BitmapButtonSet::PaintAll()
{
    ButtonTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i) BlitPaintSurface(table.buttons[i].surface);
}

int32_t BitmapButtonSet::Count()
{
    return Table().count;
}

// Unlike IsPressed, this does not check the slot: it must be from 0 to Count() - 1.
const PaintSurface& BitmapButtonSet::Surface(int32_t slot)
{
    return Table().buttons[slot].surface;
}

bool BitmapButtonSet::IsPressed(int32_t slot)
{
    return ValidSlot(slot) && Table().buttons[slot].isPressed;
}

void BitmapButtonSet::OnPress(int32_t, int32_t, int32_t id)
{
    if (!ValidSlot(id)) return;
    ButtonTable& table = Table();
    table.buttons[id].isPressed = true;
    Render(id);
    BlitPaintSurface(table.buttons[id].surface);
    // The command runs at the press, while the button is shown pressed.
    if (table.pressHook) table.pressHook(id);
}

// Also reached when the pointer leaves a pressed control, with the position (-1, -1), so the
// button returns to its normal face then too.
void BitmapButtonSet::OnRelease(int32_t, int32_t, int32_t id)
{
    if (!ValidSlot(id)) return;
    ButtonTable& table = Table();
    table.buttons[id].isPressed = false;
    Render(id);
    BlitPaintSurface(table.buttons[id].surface);
    if (table.releaseHook) table.releaseHook(id);
}
