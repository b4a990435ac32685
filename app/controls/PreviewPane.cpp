/*
 * Places pictures in the preview area, scales them into an image and shows that image in the pane.
 * The Place functions compute a centred target rectangle, DrawStretched draws into an area such as
 * the one from WhiteArea, and Show hands the result to the pane.
 */
#include "app/controls/PreviewPane.h"

#include <QPainter>

// Caps the width and lets the height follow the proportions. A 640 by 480 picture with limit 320
// in a 300 by 300 pane becomes 320 by 240 at (-10, 30); a negative offset means that the edges are
// cut.
QRect PlaceWidthCapped(int32_t w, int32_t h, int32_t limit, int32_t paneWidth, int32_t paneHeight)
{
    if (w <= 0 || h <= 0) return {};
    const int32_t dw = w <= limit ? w : limit;
    // Truncation can give 0 for a very flat picture; DrawStretched then draws nothing.
    const int32_t dh = static_cast<int32_t>(dw * (static_cast<double>(h) / w));
    return QRect((paneWidth - dw) / 2, (paneHeight - dh) / 2, dw, dh);
}

QRect PlaceHeightCapped(int32_t w, int32_t h, int32_t limit, int32_t paneWidth, int32_t paneHeight)
{
    if (w <= 0 || h <= 0) return {};
    const int32_t dh = h <= limit ? h : limit;
    const int32_t dw = static_cast<int32_t>(dh * (static_cast<double>(w) / h));
    return QRect((paneWidth - dw) / 2, (paneHeight - dh) / 2, dw, dh);
}

PreviewPane::PreviewPane(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    // The pane paints all of its area itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

QImage PreviewPane::WhiteArea() const
{
    QImage area(AreaSize(), QImage::Format_RGB32);
    area.fill(QColor(255, 255, 255));
    return area;
}

void PreviewPane::Show(const QImage& content)
{
    // Compares the pixels, so a newly built but identical image causes no repaint.
    if (content == content_) return;
    content_ = content;
    update();
}

void PreviewPane::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    // The pane is declared opaque, so even without content it has to fill its area.
    if (content_.isNull()) {
        painter.fillRect(area, Qt::white);
        return;
    }
    painter.drawImage(area.topLeft(), content_);
}

void DrawStretched(QImage& area, const QRect& target, const QImage& picture, int32_t w, int32_t h)
{
    if (picture.isNull() || target.isEmpty() || area.isNull()) return;
    // Only the top left w by h part of the picture is used.
    const QImage source = picture.copy(0, 0, w, h);
    QPainter painter(&area);
    // Counted in 64 bits: 60000 by 60000 is 3.6 billion pixels, too many for 32-bit int.
    const qint64 targetPixels = static_cast<qint64>(target.width()) * target.height();
    const qint64 areaPixels = static_cast<qint64>(area.width()) * area.height();
    // Limits the scaled copy to four times the area's pixels: for a 100 by 100 area, a 200 by 200
    // target is still scaled whole.
    if (targetPixels <= 4 * areaPixels) {
        // Area-averaging scale of the whole picture, then a plain copy cut at the edges.
        painter.drawImage(target.topLeft(), source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return;
    }
    // A picture far larger than the pane: only its visible part is rasterised.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(target), source);
}
