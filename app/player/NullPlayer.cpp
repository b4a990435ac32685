/*
 * Covers the parent's area, as sized at construction, with a white child widget; later resizing is
 * the host's work.
 */
#include "app/player/NullPlayer.h"

#include <QPalette>
#include <QWidget>

NullPlayer::NullPlayer(QWidget* parent) : view_(new QWidget(parent))
{
    view_->setAutoFillBackground(true);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view_->setPalette(palette);
    if (parent) view_->setGeometry(parent->rect());
    view_->show();
}
