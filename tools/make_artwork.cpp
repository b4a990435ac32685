// Draws the editor's artwork: the 797 x 670 background (bitmap 134) with its coloured
// regions, painted labels and title logo, the round exit button (136 normal, 137 pressed),
// the captioned button faces (138 to 149, normal and pressed, in the colour of the region
// each sits in) and the application icon (128).
//
// Usage: make_artwork OUTPUT_FOLDER   (run with QT_QPA_PLATFORM=offscreen on a headless machine)
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

constexpr int kWidth = 797;
constexpr int kHeight = 670;
// The drawing code also holds literal positions that follow from the button sizes: the chevron in
// DrawFace is centred near (103, 16), and DrawExitFace builds its circles around (30, 30). A new
// size needs those numbers changed with it.
constexpr int kFaceWidth = 115;
constexpr int kFaceHeight = 32;
constexpr int kExitSide = 60;

// A region: its fill, the shade its label and frames are drawn in, its rectangle.
struct Region {
    QColor fill;
    QColor ink;
    QRect rect;
};

const QColor kGutterTop(0x34, 0x3a, 0x46);
const QColor kGutterBottom(0x22, 0x26, 0x2e);

// Rectangles are left, top, width, height, with 6 pixels of gutter between neighbours: kTitle ends
// at 4 + 255 = 259 and kImage starts at 265. Both columns end at 667 (203 + 464 and 585 + 82), 3
// pixels above kHeight, so a height changed in one region has to be balanced within its column.
const Region kTitle{QColor(0xe6, 0xd3, 0xa8), QColor(0x6b, 0x4a, 0x1f), QRect(4, 4, 255, 193)};
const Region kPreview{QColor(0xaf, 0xd5, 0x94), QColor(0x2f, 0x5e, 0x22), QRect(4, 203, 255, 464)};
const Region kImage{QColor(0xe6, 0xd3, 0xa8), QColor(0x6b, 0x4a, 0x1f), QRect(265, 4, 529, 395)};
const Region kSound{QColor(0xae, 0xcf, 0xee), QColor(0x23, 0x52, 0x80), QRect(265, 405, 529, 84)};
const Region kUrl{QColor(0xf3, 0xe2, 0x8e), QColor(0x72, 0x5c, 0x0c), QRect(265, 495, 529, 84)};
const Region kText{QColor(0xd2, 0xbd, 0xe8), QColor(0x55, 0x37, 0x7a), QRect(265, 585, 529, 82)};

// Interpolates each channel linearly: t = 0 gives a, t = 1 gives b. With black, t is the share of
// light taken away, so a red of 230 at t = 0.25 becomes about 172. The alpha of both inputs is
// dropped and the result is opaque. Callers keep t between 0 and 1.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QFont LabelFont(int pixels, bool bold = true)
{
    QFont font;
    // The families are tried in order, so the look depends on which fonts the machine has. The
    // size is set in pixels, not points, so that the screen's DPI does not change the layout.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont LogoFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    // Adds half a pixel per letter. DrawLogo measures with this same font, so the spacing is
    // counted when it fits the name.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// ---- the regions ----

void DrawRegion(QPainter& p, const Region& region)
{
    // A 1-pixel antialiased pen is sharp only when its centre line runs through pixel centres.
    // Moving the edges in by 0.5 puts kTitle's left border at x = 4.5, which covers exactly pixel
    // column 4 and stays within the rectangle.
    const QRectF r = QRectF(region.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow under the panel.
    for (int i = 3; i >= 1; --i) {
        // The farthest copy comes first and is the faintest: i = 3 is 2.1 pixels down with alpha
        // 22, i = 1 is 0.7 down with alpha 66. The overlap darkens towards the panel, which is
        // painted afterwards and covers all but the strip below it.
        QColor shadow(0, 0, 0, 22 * (4 - i));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(r.translated(0, i * 0.7), 9, 9);
    }
    p.setBrush(region.fill);
    p.setPen(QPen(Mix(region.fill, Qt::black, 0.45), 1));
    p.drawRoundedRect(r, 9, 9);
    // A light inner edge along the top.
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by 1 with each pixel of inset (9, 8, 7), which keeps the corners of the
    // nested outlines concentric.
    p.setPen(QPen(Mix(region.fill, Qt::white, 0.55), 1));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
    p.setPen(QPen(region.fill, 1));
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 7, 7);
}

// A sunken frame just outside a control's rectangle (left, top, width, height).
void DrawInset(QPainter& p, const Region& region, const QRect& control)
{
    // Everything is drawn outside the control, whose own pixels stay untouched. For a control with
    // top 260, the light line falls on row 257, the dark one on row 258 and the shade on row 259.
    // The shade runs along the top only, so on the other sides one pixel of plain fill remains
    // next to the control.
    const QRectF outer = QRectF(control).adjusted(-1.5, -1.5, 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Mix(region.fill, Qt::white, 0.6), 1));
    p.drawRect(outer.adjusted(-1, -1, 1, 1));
    p.setPen(QPen(Mix(region.fill, Qt::black, 0.55), 1));
    p.drawRect(outer);
    p.setPen(QPen(Mix(region.fill, Qt::black, 0.25), 1));
    p.drawLine(QPointF(outer.left() + 1, outer.top() + 1), QPointF(outer.right() - 1, outer.top() + 1));
}

// ---- the label icons, drawn in a box of 22 x 22 ----

void IconPlay(QPainter& p, const QRectF& box, const QColor& ink)
{
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    // Pulled in by 1 because half of the 2-pixel pen lies outside the path; the stroke then ends
    // at the edge of the box.
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    QPainterPath triangle;
    const QPointF c = box.center();
    // The corners are at -3.5, -3.5 and 6.5 horizontally, so the centroid is about at the circle's
    // centre and the triangle does not look shifted to the left.
    triangle.moveTo(c + QPointF(-3.5, -6));
    triangle.lineTo(c + QPointF(6.5, 0));
    triangle.lineTo(c + QPointF(-3.5, 6));
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(triangle);
}

void IconPicture(QPainter& p, const QRectF& box, const QColor& ink)
{
    const QRectF frame = box.adjusted(0, 3, 0, -3);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 2, 2);
    QPainterPath hills;
    hills.moveTo(frame.left() + 2, frame.bottom() - 2);
    hills.lineTo(frame.left() + 8, frame.top() + 7);
    hills.lineTo(frame.left() + 12, frame.top() + 11);
    hills.lineTo(frame.left() + 15, frame.top() + 8);
    hills.lineTo(frame.right() - 2, frame.bottom() - 2);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(hills);
    p.drawEllipse(QPointF(frame.right() - 5, frame.top() + 5), 2, 2);
}

void IconSpeaker(QPainter& p, const QRectF& box, const QColor& ink)
{
    QPainterPath speaker;
    const double x = box.left(), y = box.top();
    speaker.moveTo(x + 1, y + 8);
    speaker.lineTo(x + 6, y + 8);
    speaker.lineTo(x + 12, y + 3);
    speaker.lineTo(x + 12, y + 19);
    speaker.lineTo(x + 6, y + 14);
    speaker.lineTo(x + 1, y + 14);
    speaker.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes sixteenths of a degree, counted counterclockwise from three o'clock. Starting
    // at -50 and spanning 100 gives a wave symmetrical about the horizontal. Both arc boxes are
    // centred on y + 11, the middle of the speaker's cone (3 to 19).
    p.drawArc(QRectF(x + 9, y + 6, 8, 10), -50 * 16, 100 * 16);
    p.drawArc(QRectF(x + 8, y + 2, 14, 18), -50 * 16, 100 * 16);
}

void IconGlobe(QPainter& p, const QRectF& box, const QColor& ink)
{
    const QRectF ball = box.adjusted(1, 1, -1, -1);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ball);
    p.setPen(QPen(ink, 1.5));
    p.drawEllipse(ball.adjusted(5, 0, -5, 0));
    p.drawLine(QPointF(ball.center().x(), ball.top()), QPointF(ball.center().x(), ball.bottom()));
    p.drawLine(QPointF(ball.left(), ball.center().y()), QPointF(ball.right(), ball.center().y()));
    // At this height the inner edge of the ring is about 2.2 pixels in from the side of the ball,
    // so ends set in by 2.5 meet the ring without sticking out of it.
    p.drawLine(QPointF(ball.left() + 2.5, ball.top() + 5.5), QPointF(ball.right() - 2.5, ball.top() + 5.5));
    p.drawLine(QPointF(ball.left() + 2.5, ball.bottom() - 5.5), QPointF(ball.right() - 2.5, ball.bottom() - 5.5));
}

void IconPage(QPainter& p, const QRectF& box, const QColor& ink)
{
    const QRectF page = box.adjusted(3, 0, -3, 0);
    QPainterPath outline;
    outline.moveTo(page.left(), page.top());
    outline.lineTo(page.right() - 5, page.top());
    outline.lineTo(page.right(), page.top() + 5);
    outline.lineTo(page.right(), page.bottom());
    outline.lineTo(page.left(), page.bottom());
    outline.closeSubpath();
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.setPen(QPen(ink, 1.6));
    for (int i = 0; i < 4; ++i) {
        // The lines lie 7, 10.6, 14.2 and 17.8 below the page's top, the first one clear of the
        // 5-pixel folded corner. The last is 3 pixels shorter, like the end of a paragraph.
        const double y = page.top() + 7 + i * 3.6;
        p.drawLine(QPointF(page.left() + 3, y), QPointF(page.right() - (i == 3 ? 6 : 3), y));
    }
}

using IconFunction = void (*)(QPainter&, const QRectF&, const QColor&);

// A region's label: its icon and its name.
void DrawLabel(QPainter& p, const Region& region, const QPoint& at, const QString& name, IconFunction icon)
{
    icon(p, QRectF(at.x(), at.y(), 22, 22), region.ink);
    p.setFont(LabelFont(16));
    // Starts 3 pixels above the icon and is 28 high, so its middle is at.y() + 11, the same as
    // that of the 22-pixel icon.
    const QRect textBox(at.x() + 28, at.y() - 3, 200, 28);
    // A light copy one pixel lower goes first and the ink is painted over it, which makes the text
    // look engraved. In the reverse order the light copy would cover the ink.
    p.setPen(Mix(region.fill, Qt::white, 0.6));
    p.drawText(textBox.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.setPen(region.ink);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, name);
}

// ---- the title logo ----

// The emblem: a rounded square holding a stylised Q that is also a play button.
void DrawEmblem(QPainter& p, const QRectF& box)
{
    QLinearGradient back(box.topLeft(), box.bottomRight());
    back.setColorAt(0, QColor(0xd9, 0x55, 0x2b));
    back.setColorAt(1, QColor(0x9c, 0x2f, 0x14));
    p.setPen(QPen(QColor(0x6e, 0x22, 0x10), 1));
    p.setBrush(back);
    p.drawRoundedRect(box, 11, 11);
    QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // The lower edge is the middle of the box, exactly where the gradient reaches alpha 0, so the
    // gloss ends without a visible line.
    p.drawRoundedRect(box.adjusted(2, 2, -2, -box.height() / 2), 9, 9);

    // Shifted by one pixel up and left to leave room for the tail at the lower right. The tail
    // crosses the ring: it starts 0.45 r along each axis, about 0.64 r from the centre, and ends
    // at 1.15 r, about 1.63 r out.
    const QPointF c = box.center() - QPointF(1, 1);
    const double r = box.width() * 0.30;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0xf4, 0xe0), 5.5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(c, r, r);
    p.drawLine(c + QPointF(r * 0.45, r * 0.45), c + QPointF(r * 1.15, r * 1.15));
    QPainterPath triangle;
    triangle.moveTo(c + QPointF(-r * 0.35, -r * 0.5));
    triangle.lineTo(c + QPointF(r * 0.55, 0));
    triangle.lineTo(c + QPointF(-r * 0.35, r * 0.5));
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xf4, 0xe0));
    p.drawPath(triangle);
}

void DrawLogo(QPainter& p)
{
    DrawEmblem(p, QRectF(14.5, 13.5, 56, 56));
    // The name as large as it fits beside the emblem.
    int pixels = 38;
    while (pixels > 20 && QFontMetrics(LogoFont(pixels)).horizontalAdvance(QStringLiteral("Quorvant")) > 164) --pixels;
    // The size is now the largest from 38 down to 20 whose text is at most 164 pixels wide, or 20
    // if none is. The text box of 175 leaves a little to spare.
    p.setFont(LogoFont(pixels));
    const QRect textBox(80, 12, 175, 46);
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(textBox.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvant"));
    p.setPen(QColor(0x5a, 0x3a, 0x14));
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvant"));
    // A rule under the name, fading out to the right.
    QLinearGradient rule(QPointF(82, 0), QPointF(248, 0));
    rule.setColorAt(0, QColor(0x9c, 0x2f, 0x14));
    // The same colour with alpha 0 rather than a plain transparent, so only the opacity changes
    // along the rule.
    rule.setColorAt(1, QColor(0x9c, 0x2f, 0x14, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(rule);
    p.drawRect(QRectF(82, 60, 166, 3));
    QLinearGradient line(QPointF(14, 0), QPointF(248, 0));
    line.setColorAt(0, Mix(kTitle.fill, Qt::black, 0.25));
    line.setColorAt(1, Mix(kTitle.fill, Qt::black, 0.02));
    p.setBrush(line);
    // A dark row at 78 and a light one at 79 read as a groove across the panel. Both rely on the
    // NoPen set for the rule above; a pen would add an outline to these 1-pixel strips.
    p.drawRect(QRectF(14, 78, 234, 1));
    p.setBrush(Mix(kTitle.fill, Qt::white, 0.5));
    p.drawRect(QRectF(14, 79, 234, 1));
}

// An arrow between the two panes: the bitmap on the left becomes the picture on the right.
void DrawPaneArrow(QPainter& p)
{
    // The left pane ends at x = 520 and the right one starts at 540; y = 190 is their middle (30 +
    // 320 / 2). The arrow spans 522 to 538 and touches the inset frames, so it has to be drawn
    // after them.
    QPainterPath arrow;
    const double x = 522, y = 190;
    arrow.moveTo(x, y - 4);
    arrow.lineTo(x + 8, y - 4);
    arrow.lineTo(x + 8, y - 10);
    arrow.lineTo(x + 16, y);
    arrow.lineTo(x + 8, y + 10);
    arrow.lineTo(x + 8, y + 4);
    arrow.lineTo(x, y + 4);
    arrow.closeSubpath();
    p.setPen(QPen(Mix(kImage.fill, Qt::black, 0.6), 1));
    p.setBrush(Mix(kImage.fill, QColor(0x9c, 0x2f, 0x14), 0.7));
    p.drawPath(arrow);
}

QImage DrawBackground()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QLinearGradient gutter(QPointF(0, 0), QPointF(0, kHeight));
    gutter.setColorAt(0, kGutterTop);
    gutter.setColorAt(1, kGutterBottom);
    // A new QImage has undefined pixels; this fill covers them all before anything else is drawn.
    p.fillRect(image.rect(), gutter);

    // The panels are opaque and go down before the logo, labels and insets, which they would
    // otherwise cover.
    for (const Region* region : {&kTitle, &kPreview, &kImage, &kSound, &kUrl, &kText}) DrawRegion(p, *region);

    DrawLogo(p);

    DrawLabel(p, kPreview, QPoint(16, 225), QStringLiteral("Preview"), IconPlay);
    DrawInset(p, kPreview, QRect(14, 260, 240, 320));

    DrawLabel(p, kImage, QPoint(281, 5), QStringLiteral("Image"), IconPicture);
    DrawInset(p, kImage, QRect(280, 30, 240, 320));
    DrawInset(p, kImage, QRect(540, 30, 240, 320));
    DrawPaneArrow(p);

    DrawLabel(p, kSound, QPoint(657, 416), QStringLiteral("Sound"), IconSpeaker);
    DrawLabel(p, kUrl, QPoint(657, 506), QStringLiteral("URL"), IconGlobe);
    DrawLabel(p, kText, QPoint(657, 596), QStringLiteral("Text"), IconPage);
    // Ends painting before the image is handed to the caller, so that no painter is still active
    // on it.
    p.end();
    return image;
}

// ---- the button faces ----

// A 115 x 32 face in the region's colour; the corners show the region behind it.
QImage DrawFace(const Region& region, bool pressed)
{
    QImage image(kFaceWidth, kFaceHeight, QImage::Format_RGB888);
    // RGB888 has no alpha, so the rounded corners cannot be transparent. Filling with the region's
    // flat colour makes them blend in when the face lies on that region.
    image.fill(region.fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF body(0.5, 0.5, kFaceWidth - 1, kFaceHeight - 1);
    const QColor base = Mix(region.fill, Qt::white, 0.35);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    if (pressed) {
        fill.setColorAt(0, Mix(region.fill, Qt::black, 0.22));
        fill.setColorAt(0.5, Mix(region.fill, Qt::black, 0.12));
        fill.setColorAt(1, Mix(region.fill, Qt::black, 0.04));
    } else {
        fill.setColorAt(0, Mix(base, Qt::white, 0.55));
        // The stops at 0.48 and 0.52 are only about 1.2 pixels apart on a 31-pixel body, which
        // gives the raised face a nearly sharp glossy break at half height. The pressed face
        // instead runs smoothly from dark at the top to lighter below.
        fill.setColorAt(0.48, base);
        fill.setColorAt(0.52, Mix(region.fill, Qt::white, 0.12));
        fill.setColorAt(1, Mix(region.fill, Qt::black, 0.06));
    }
    p.setPen(QPen(Mix(region.fill, Qt::black, pressed ? 0.6 : 0.5), 1));
    p.setBrush(fill);
    p.drawRoundedRect(body, 6, 6);
    p.setBrush(Qt::NoBrush);
    if (pressed) {
        // The shadow of the sunken face along its top and left.
        p.setPen(QPen(QColor(0, 0, 0, 60), 2));
        p.drawRoundedRect(body.adjusted(1.5, 1.5, -0.5, -0.5), 5, 5);
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 170), 1));
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 5, 5);
    }
    // A chevron at the right end.
    const double cx = pressed ? 103.5 : 103, cy = pressed ? 16.5 : 16;
    // The path stays open and is only stroked, with the NoBrush set above. On the pressed face its
    // centre is half a pixel further right and down, so the mark seems to move with the button.
    QPainterPath chevron;
    chevron.moveTo(cx - 3, cy - 5);
    chevron.lineTo(cx + 2, cy);
    chevron.lineTo(cx - 3, cy + 5);
    p.setPen(QPen(Mix(region.ink, region.fill, 0.25), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
    p.end();
    return image;
}

// The round power button: a red knob in a steel ring, with the power symbol.
QImage DrawExitFace(bool pressed)
{
    QImage image(kExitSide, kExitSide, QImage::Format_RGB888);
    // The square outside the round button takes the title panel's colour, as this format has no
    // transparency either.
    image.fill(kTitle.fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(30, 30);

    // The ring's shadow on the panel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(c + QPointF(0, 1.2), 29, 29);

    QLinearGradient ring(QPointF(0, 1), QPointF(0, 59));
    ring.setColorAt(0, QColor(0xf4, 0xf4, 0xf2));
    ring.setColorAt(1, QColor(0x80, 0x82, 0x86));
    p.setPen(QPen(QColor(0x55, 0x57, 0x5c), 1));
    p.setBrush(ring);
    p.drawEllipse(c, 28.5, 28.5);

    // The highlight sits 9 pixels above the centre on the raised knob and 2 above it on the
    // pressed one, which makes the pressed knob look flatter.
    QRadialGradient knob(c + QPointF(-6, pressed ? -2 : -9), 30);
    if (pressed) {
        knob.setColorAt(0, QColor(0xb8, 0x35, 0x2a));
        knob.setColorAt(1, QColor(0x6a, 0x14, 0x10));
    } else {
        knob.setColorAt(0, QColor(0xf2, 0x6b, 0x55));
        knob.setColorAt(0.6, QColor(0xc8, 0x30, 0x24));
        knob.setColorAt(1, QColor(0x8a, 0x1a, 0x12));
    }
    p.setPen(QPen(QColor(0x5a, 0x10, 0x0c), 1));
    p.setBrush(knob);
    p.drawEllipse(c, 23, 23);

    if (!pressed) {
        QLinearGradient gloss(QPointF(0, 8), QPointF(0, 30));
        gloss.setColorAt(0, QColor(255, 255, 255, 120));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gloss);
        p.drawEllipse(QRectF(14, 8.5, 32, 19));
    } else {
        p.setPen(QPen(QColor(0, 0, 0, 70), 2.5));
        p.setBrush(Qt::NoBrush);
        // Runs from 20 to 160 degrees, across the top. The radius of 21.5 plus half the pen ends
        // at 22.75, just inside the knob's 23, so the shadow falls on the knob and not on the
        // ring.
        p.drawArc(QRectF(8.5, 8.5, 43, 43), 20 * 16, 140 * 16);
    }

    // The power symbol: an open circle with a bar through its gap.
    const QPointF s = c + (pressed ? QPointF(0.5, 0.8) : QPointF(0, 0));
    const QColor symbol = pressed ? QColor(0xf2, 0xd8, 0xd2) : QColor(0xff, 0xff, 0xff);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x5a, 0x10, 0x0c, 110), 4.2, Qt::SolidLine, Qt::RoundCap));
    // Starts at 125 degrees and spans 290, ending at 415 = 55, which leaves a gap of 70 degrees
    // centred on the top for the bar. This wider dark pass lies one pixel below the symbol and is
    // painted first as its shadow.
    p.drawArc(QRectF(s.x() - 11, s.y() - 10, 22, 22), 125 * 16, 290 * 16);
    p.drawLine(s + QPointF(0, -13), s + QPointF(0, -1));
    p.setPen(QPen(symbol, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(s.x() - 11, s.y() - 11, 22, 22), 125 * 16, 290 * 16);
    p.drawLine(s + QPointF(0, -14), s + QPointF(0, -2));
    p.end();
    return image;
}

QImage DrawIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    // Needed because the pixels start undefined; what the emblem's rounded corners leave free
    // stays transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // One pixel of margin per 32 of side: 2 for the 64-pixel icon, 1 for 32 and 0.5 for 16.
    const double inset = side / 32.0;
    DrawEmblem(p, QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    p.end();
    return image;
}

// Reports a failure on stderr and by its result, so that main can go on with the remaining
// pictures.
bool Save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to exist before fonts are measured or text is drawn. It also removes Qt's own options
    // from argc and argv, which is why the argument count is checked only afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork OUTPUT_FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders and resolves a relative path against the current
    // directory.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = Save(DrawBackground(), folder, QStringLiteral("134.png"));
    // Save stands on the left of && so that it runs even after an earlier failure; with ok first,
    // one failed file would skip the rest.
    ok = Save(DrawExitFace(false), folder, QStringLiteral("136.png")) && ok;
    ok = Save(DrawExitFace(true), folder, QStringLiteral("137.png")) && ok;
    // The order decides the file numbers: each region takes two, normal then pressed, from kTitle
    // with 138 and 139 to kText with 148 and 149.
    const Region* faces[] = {&kTitle, &kPreview, &kImage, &kSound, &kUrl, &kText};
    int id = 138;
    for (const Region* region : faces) {
        ok = Save(DrawFace(*region, false), folder, QStringLiteral("%1.png").arg(id)) && ok;
        ok = Save(DrawFace(*region, true), folder, QStringLiteral("%1.png").arg(id + 1)) && ok;
        id += 2;
    }
    ok = Save(DrawIcon(64), folder, QStringLiteral("128.png")) && ok;
    ok = Save(DrawIcon(32), folder, QStringLiteral("128-32.png")) && ok;
    ok = Save(DrawIcon(16), folder, QStringLiteral("128-16.png")) && ok;
    // 1 if at least one file could not be written, even though the others were; 2 is kept for
    // wrong usage.
    return ok ? 0 : 1;
}
