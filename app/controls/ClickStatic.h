// A static control that reports presses and releases of the left mouse button to hooks,
// with a command id, and shows the picture last copied onto it.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>

// A hook gets the pointer position in the control's coordinates and the command id.
using ClickHook = std::function<void(int32_t x, int32_t y, int32_t id)>;

class ClickStatic : public QWidget {
    Q_OBJECT
public:
    // `notify` is the static control's notify style: without it the control takes no mouse
    // input at all, and clicks reach the window underneath.
    explicit ClickStatic(QWidget* parent, bool notify = true);

    void SetCommandId(int32_t id) { commandId_ = id; }
    int32_t CommandId() const { return commandId_; }
    void SetHooks(ClickHook press, ClickHook release, ClickHook move);
    bool Pressed() const { return pressed_; }

    // The picture the control shows from now on; repaints only when it changed.
    void ShowPicture(const QPixmap& picture);
    const QPixmap& ShownPicture() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The pointer left the control: a pressed control is reported released at (-1, -1).
    void ReportLeave();

    int32_t commandId_ = -1;
    bool pressed_ = false;
    ClickHook press_;
    ClickHook release_;
    ClickHook move_;
    QPixmap shown_;
};
