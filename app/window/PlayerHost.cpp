/*
 * Stretches child widgets over the host's whole rectangle whenever it is resized or shown, or a
 * child is polished.
 */
#include "app/window/PlayerHost.h"

#include <QChildEvent>
#include <QEvent>

bool PlayerHost::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::Show) FitChildren();
    return handled;
}

void PlayerHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitChildren();
}

void PlayerHost::FitChildren()
{
    for (QObject* child : children()) {
        // Non-widget children and separate windows keep their own geometry.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) widget->setGeometry(rect());
    }
}
