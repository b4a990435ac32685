/*
 * Translates mouse events into hook calls and paints the picture last given to ShowPicture. A left
 * press sets `pressed_`, which a release inside the control clears. If the pointer leaves first,
 * by a move or a leave event, ReportLeave clears it and reports the release itself, so that a
 * button drawn pressed does not stay so.
 */
#include "app/controls/ClickStatic.h"

#include <QMouseEvent>
#include <QPainter>

ClickStatic::ClickStatic(QWidget* parent, bool notify) : QWidget(parent)
{
    if (!notify) setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Movements are reported with or without a pressed button.
    setMouseTracking(true);
}

void ClickStatic::SetHooks(ClickHook press, ClickHook release, ClickHook move)
{
    press_ = std::move(press);
    release_ = std::move(release);
    move_ = std::move(move);
}

void ClickStatic::ShowPicture(const QPixmap& picture)
{
    // The cache key changes when a pixmap is drawn on, so a redrawn surface repaints while an
    // unchanged one costs nothing. `shown_` shares the pixel data until the surface is next
    // painted.
    if (picture.cacheKey() == shown_.cacheKey()) return;
    shown_ = picture;
    update();
}

void ClickStatic::paintEvent(QPaintEvent*)
{
    if (shown_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, shown_);
}

void ClickStatic::mousePressEvent(QMouseEvent* event)
{
    // Other buttons get the default handling, which lets the event pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    if (press_) {
        const QPoint at = event->position().toPoint();
        press_(at.x(), at.y(), commandId_);
    }
    event->accept();
}

void ClickStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    event->accept();
    // Qt delivers a release outside the control to it; that pointer has already left it.
    if (!rect().contains(at)) return;
    pressed_ = false;
    if (release_) release_(at.x(), at.y(), commandId_);
}

void ClickStatic::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Without a capture a pressed pointer that moved off the control has left it.
    if (pressed_ && !rect().contains(at)) {
        ReportLeave();
        return;
    }
    if (move_) move_(at.x(), at.y(), commandId_);
    event->accept();
}

void ClickStatic::leaveEvent(QEvent* event)
{
    ReportLeave();
    QWidget::leaveEvent(event);
}

void ClickStatic::ReportLeave()
{
    if (!pressed_) return;
    // Cleared before the hook runs, so a second leave, even one arriving during the hook, reports
    // nothing.
    pressed_ = false;
    if (release_) release_(-1, -1, commandId_);
}
