// The two preview panes of the main window: a static frame whose drawing area is kept as
// a picture, redrawn whole at every paint of the window.
#pragma once

#include <QFrame>
#include <QImage>
#include <QRect>
#include <cstdint>

// Where a picture of w x h goes in a pane of paneWidth x paneHeight.
// Width cap (the image pane): the width is limited to `limit`, the height follows.
QRect PlaceWidthCapped(int32_t w, int32_t h, int32_t limit, int32_t paneWidth, int32_t paneHeight);
// Height cap (the pending pane): the height is limited to `limit`, the width follows.
QRect PlaceHeightCapped(int32_t w, int32_t h, int32_t limit, int32_t paneWidth, int32_t paneHeight);

class PreviewPane : public QFrame {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent);

    // The size of the drawing area (the client area, less the pane's own border).
    QSize AreaSize() const { return contentsRect().size(); }
    // A white picture of the drawing area's size.
    QImage WhiteArea() const;
    // Shows the picture as the pane's content; repaints only when it changed.
    void Show(const QImage& content);
    const QImage& Content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage content_;
};

// Draws `picture` (source 0, 0, w, h) stretched into `target` of `area` with smooth
// (colour-averaging) scaling; whatever falls outside the area is cut.
void DrawStretched(QImage& area, const QRect& target, const QImage& picture, int32_t w, int32_t h);
