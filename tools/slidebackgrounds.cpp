// Paints the slide background pictures the program offers, one folder per
// category, so that a fresh install has backgrounds to choose from. Run by
// the set-up: qlybackgrounds <slides/backgrounds folder>
//
// Pictures that exist already are left alone. Everything is drawn with
// gradients and simple shapes from a fixed seed, so every run paints the same
// pictures.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Every picture is 1920 × 1080, and the helpers below draw in these pixel coordinates.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Opaque RGB32, as the pictures are mostly stored as JPEG; grain also relies on this 32-bit layout
// when it reads scan lines as QRgb.
QImage canvas()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// Stop positions run from 0 at the top edge to 1 at the bottom edge.
void verticalGradient(QPainter& p, const QList<QPair<qreal, QColor>>& stops)
{
    QLinearGradient g(0, 0, 0, kHeight);
    for (const auto& stop : stops)
        g.setColorAt(stop.first, stop.second);
    p.fillRect(QRect(0, 0, kWidth, kHeight), g);
}

// A radial fade from inner at the centre to outer at the radius; with the default transparent
// outer it blends into what lies beneath. It leaves the painter with no pen and the gradient
// brush, so callers set their own before drawing more.
void glow(QPainter& p, QPointF centre, qreal radius, QColor inner, QColor outer = Qt::transparent)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// A ridge of hills across the picture: a wavy top edge filled to the bottom.
void hills(QPainter& p, qreal base, qreal height, qreal waves, qreal phase, QColor colour)
{
    QPainterPath path;
    path.moveTo(0, kHeight);
    // Samples every 8 px from 0 to 1920 inclusive. The first sine runs waves full periods across
    // the width and lifts the edge by 0 to height; the second adds ±0.3 height, so the edge lies
    // between base − 1.3 height and base + 0.3 height. For base 842.4 and height 140 that is 660.4
    // to 884.4.
    for (int x = 0; x <= kWidth; x += 8) {
        const qreal t = qreal(x) / kWidth;
        const qreal y = base - height * (0.5 + 0.5 * qSin(t * waves * 2 * M_PI + phase))
            - height * 0.3 * qSin(t * waves * 5.3 + phase * 2);
        path.lineTo(x, y);
    }
    path.lineTo(kWidth, kHeight);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

void mountains(QPainter& p, QRandomGenerator& rng, qreal base, qreal height, QColor colour)
{
    QPainterPath path;
    path.moveTo(0, kHeight);
    path.lineTo(0, base);
    qreal x = 0;
    bool up = true;
    // Steps of 120 to 339 px alternate peaks, between base − height and base − height/2, with
    // troughs no higher than base − 0.3 height; the last step may end past the right edge, where
    // the painter clips it. Every call consumes rng, so calls that share a generator must keep
    // their order to repeat the same picture.
    while (x < kWidth) {
        x += 120 + rng.bounded(220);
        const qreal y = up ? base - height * (0.5 + rng.generateDouble() * 0.5)
                           : base - height * rng.generateDouble() * 0.3;
        path.lineTo(x, y);
        up = !up;
    }
    path.lineTo(kWidth, kHeight);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

void stars(QPainter& p, QRandomGenerator& rng, int count, qreal maxY)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Radius 0.6 to 2.4 px and alpha 120 to 254; stars spread over the full width and from the
        // top down to maxY.
        const qreal r = 0.6 + rng.generateDouble() * 1.8;
        p.setBrush(QColor(255, 255, 240, 120 + rng.bounded(135)));
        p.drawEllipse(QPointF(rng.bounded(kWidth), rng.generateDouble() * maxY), r, r);
    }
}

// Per-pixel grain over what is painted, for the textures.
void grain(QImage& image, QRandomGenerator& rng, int amount)
{
    // Needs no active QPainter on image, so callers end theirs first. Each pixel gets one offset d
    // in [−amount, amount] added to all three channels, which changes brightness but not hue,
    // clamped to 0–255; qRgb writes the pixel back opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = int(rng.bounded(2 * amount + 1)) - amount;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255),
                           qBound(0, qBlue(c) + d, 255));
        }
    }
}

void vignette(QPainter& p, int alpha)
{
    // The radius is 0.62 × 1920 = 1190.4; nothing darkens within 55% of it, about 655 px from the
    // centre. A corner, 1101 px away, lies at about 0.925 of the radius and gets roughly 83% of
    // alpha.
    QRadialGradient g(QPointF(kWidth / 2.0, kHeight / 2.0), kWidth * 0.62);
    g.setColorAt(0.55, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, alpha));
    p.fillRect(QRect(0, 0, kWidth, kHeight), g);
}

// ---- nature

QImage sunriseHills()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p,
                     {{0, QColor(38, 52, 110)},
                      {0.45, QColor(236, 132, 86)},
                      {0.62, QColor(252, 204, 128)},
                      {1, QColor(252, 220, 160)}});
    // Sun at (1190.4, 669.6): a wide warm halo and a small bright core, then three ridges drawn
    // from back to front, each lower and darker, so nearer ridges overlap farther ones.
    glow(p, QPointF(kWidth * 0.62, kHeight * 0.62), 420, QColor(255, 236, 170, 230));
    glow(p, QPointF(kWidth * 0.62, kHeight * 0.62), 90, QColor(255, 252, 230));
    hills(p, kHeight * 0.78, 140, 1.3, 0.4, QColor(92, 70, 96));
    hills(p, kHeight * 0.88, 120, 1.8, 2.1, QColor(58, 48, 70));
    hills(p, kHeight * 0.98, 110, 2.4, 4.0, QColor(30, 28, 44));
    return img;
}

QImage mountainLake()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Each picture seeds its own generator, so the order of the list in main does not change how
    // any one picture looks.
    QRandomGenerator rng(7);
    verticalGradient(
        p, {{0, QColor(120, 170, 220)}, {0.55, QColor(214, 232, 244)}, {1, QColor(40, 80, 110)}});
    // Both ranges draw from rng before the ripples do; the second, lower range is painted in front
    // of the first.
    mountains(p, rng, kHeight * 0.6, 420, QColor(96, 112, 140));
    mountains(p, rng, kHeight * 0.6, 260, QColor(64, 84, 104));
    // The lake mirrors the sky, darker.
    QLinearGradient water(0, kHeight * 0.6, 0, kHeight);
    water.setColorAt(0, QColor(70, 110, 140));
    water.setColorAt(1, QColor(18, 40, 60));
    // The water covers the mountains below 0.6 h, since mountains fill down to the bottom edge.
    p.fillRect(QRectF(0, kHeight * 0.6, kWidth, kHeight * 0.4), water);
    p.setPen(QPen(QColor(255, 255, 255, 40), 2));
    // Forty faint horizontal ripples between 0.62 h and 0.98 h, each 60 to 239 px long.
    for (int i = 0; i < 40; ++i) {
        const qreal y = kHeight * 0.62 + rng.generateDouble() * kHeight * 0.36;
        const qreal x = rng.generateDouble() * kWidth;
        p.drawLine(QPointF(x, y), QPointF(x + 60 + rng.bounded(180), y));
    }
    return img;
}

QImage starryField()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(11);
    verticalGradient(p,
                     {{0, QColor(6, 8, 24)}, {0.7, QColor(24, 32, 70)}, {1, QColor(40, 46, 80)}});
    // Stars fill only the upper 80%; the moon and the dark ridge come after, so they cover the
    // stars beneath them.
    stars(p, rng, 900, kHeight * 0.8);
    glow(p, QPointF(kWidth * 0.2, kHeight * 0.2), 60, QColor(250, 250, 230, 230));
    hills(p, kHeight * 0.95, 90, 1.1, 1.0, QColor(10, 14, 20));
    return img;
}

QImage forestMist()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(13);
    verticalGradient(p, {{0, QColor(200, 214, 206)}, {1, QColor(70, 100, 80)}});
    // Three rows from far to near: the tree colour darkens and grows more opaque, from (40, 80,
    // 56, 200) at layer 0 to (20, 40, 28, 250) at layer 2, and the row's base moves down from 0.75
    // h to 0.95 h.
    for (int layer = 0; layer < 3; ++layer) {
        const QColor colour =
            QColor(40 + layer * -10, 80 - layer * 20, 56 - layer * 14, 200 + layer * 25);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int i = 0; i < 28; ++i) {
            const qreal x = rng.generateDouble() * kWidth;
            const qreal base = kHeight * (0.75 + layer * 0.1);
            // Trees are triangles 260 to 559 px tall plus 80 per layer, with a base width of 0.44
            // times the height.
            const qreal h = 260 + rng.bounded(300) + layer * 80;
            QPolygonF tree;
            tree << QPointF(x, base - h) << QPointF(x - h * 0.22, base)
                 << QPointF(x + h * 0.22, base);
            p.drawPolygon(tree);
        }
        // Fills the ground below the row's base in the same colour, so the triangles stand on
        // solid ground.
        p.fillRect(QRectF(0, kHeight * (0.75 + layer * 0.1), kWidth, kHeight), colour);
        // Mist between the rows of trees.
        QLinearGradient mist(0, kHeight * (0.55 + layer * 0.1), 0, kHeight * (0.8 + layer * 0.1));
        mist.setColorAt(0, QColor(230, 236, 232, 0));
        mist.setColorAt(1, QColor(230, 236, 232, 90));
        // The gradient fills the whole picture: above its start it is clear, and below its end
        // padding keeps alpha 90, so everything farther down turns paler; the next, nearer row is
        // then painted over that mist.
        p.fillRect(QRect(0, 0, kWidth, kHeight), mist);
    }
    return img;
}

// ---- church

QImage stainedGlass()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(17);
    verticalGradient(p, {{0, QColor(24, 18, 30)}, {1, QColor(10, 8, 14)}});
    // The window is centred horizontally, 691.2 px wide, and runs from 86.4 to 1015.2 px down.
    const QRectF window(kWidth * 0.32, kHeight * 0.08, kWidth * 0.36, kHeight * 0.86);
    QPainterPath arch;
    arch.moveTo(window.left(), window.bottom());
    arch.lineTo(window.left(), window.top() + window.width() / 2);
    // A half circle across the window's width: the arc starts at 180° on the left and sweeps −180°
    // over the top to the right side.
    arch.arcTo(QRectF(window.left(), window.top(), window.width(), window.width()), 180, -180);
    arch.lineTo(window.right(), window.bottom());
    arch.closeSubpath();
    // Panes, leads and inner light are clipped to the arch, so grid cells that overhang its sides
    // or the curved top do not show.
    p.setClipPath(arch);
    const QList<QColor> panes = {QColor(180, 30, 40), QColor(30, 70, 170), QColor(220, 170, 40),
                                 QColor(30, 130, 80), QColor(120, 40, 150)};
    const int cell = 64;
    for (int y = int(window.top()); y < window.bottom(); y += cell) {
        for (int x = int(window.left()); x < window.right(); x += cell) {
            QColor c = panes.at(rng.bounded(panes.size()));
            // Each pane gets a random colour shaded by a factor of 90 to 129; factors below 100
            // darken it.
            c = c.lighter(90 + rng.bounded(40));
            p.fillRect(QRect(x, y, cell, cell), c);
        }
    }
    p.setPen(QPen(QColor(20, 16, 20), 6));
    for (int y = int(window.top()); y < window.bottom(); y += cell)
        p.drawLine(QPointF(window.left(), y), QPointF(window.right(), y));
    for (int x = int(window.left()); x < window.right(); x += cell)
        p.drawLine(QPointF(x, window.top()), QPointF(x, window.bottom()));
    glow(p, window.center(), window.height() * 0.5, QColor(255, 250, 220, 90));
    // Clipping is switched off so the 18 px frame is stroked on both sides of the arch edge.
    p.setClipping(false);
    p.setPen(QPen(QColor(60, 50, 46), 18));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arch);
    return img;
}

QImage crossAtDawn()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p,
                     {{0, QColor(60, 40, 90)},
                      {0.5, QColor(220, 120, 80)},
                      {0.75, QColor(250, 200, 120)},
                      {1, QColor(60, 40, 40)}});
    const QPointF sun(kWidth * 0.5, kHeight * 0.7);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        // 24 rays 15° apart, each a wedge 0.08 rad wide; 2000 px is longer than the distance from
        // the sun to the farthest corner (about 1222 px), so every ray reaches the edge.
        const qreal a = i * 2 * M_PI / 24;
        QPolygonF ray;
        ray << sun << sun + QPointF(qCos(a - 0.04), qSin(a - 0.04)) * 2000
            << sun + QPointF(qCos(a + 0.04), qSin(a + 0.04)) * 2000;
        p.setBrush(QColor(255, 240, 200, 28));
        p.drawPolygon(ray);
    }
    glow(p, sun, 260, QColor(255, 246, 210, 220));
    // The ridge is drawn before the cross, so the cross stands in front of it.
    hills(p, kHeight * 0.92, 110, 0.8, 0.8, QColor(34, 24, 30));
    p.setBrush(QColor(26, 18, 22));
    // The upright is 44 px wide and runs from 302.4 to 972 px down; the 300 × 40 beam is centred
    // on it at 432 px.
    p.drawRect(QRectF(kWidth * 0.5 - 22, kHeight * 0.28, 44, kHeight * 0.62));
    p.drawRect(QRectF(kWidth * 0.5 - 150, kHeight * 0.4, 300, 40));
    return img;
}

QImage candlelight()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, {{0, QColor(14, 10, 8)}, {1, QColor(36, 24, 16)}});
    const QList<QPointF> candles = {{kWidth * 0.3, kHeight * 0.62},
                                    {kWidth * 0.45, kHeight * 0.55},
                                    {kWidth * 0.6, kHeight * 0.6},
                                    {kWidth * 0.72, kHeight * 0.66}};
    // Candles are painted in list order, so each later glow also washes over the earlier candles
    // it reaches.
    for (const QPointF& c : candles) {
        glow(p, c, 380, QColor(255, 170, 60, 70));
        QLinearGradient wax(c.x() - 30, 0, c.x() + 30, 0);
        wax.setColorAt(0, QColor(200, 180, 150));
        wax.setColorAt(0.5, QColor(250, 240, 220));
        wax.setColorAt(1, QColor(180, 160, 130));
        p.setPen(Qt::NoPen);
        p.setBrush(wax);
        // The body starts 40 px below the flame's centre point and is kHeight − y tall, so it runs
        // past the bottom edge and seems to stand on it.
        p.drawRoundedRect(QRectF(c.x() - 30, c.y() + 40, 60, kHeight - c.y()), 6, 6);
        QPainterPath flame;
        // A teardrop made of two mirrored cubic halves, from the tip 40 px above c to the base 32
        // px below it.
        flame.moveTo(c.x(), c.y() - 40);
        flame.cubicTo(c.x() + 22, c.y() - 5, c.x() + 14, c.y() + 30, c.x(), c.y() + 32);
        flame.cubicTo(c.x() - 14, c.y() + 30, c.x() - 22, c.y() - 5, c.x(), c.y() - 40);
        QRadialGradient fire(QPointF(c.x(), c.y() + 14), 40);
        fire.setColorAt(0, QColor(255, 255, 230));
        fire.setColorAt(0.6, QColor(255, 200, 80));
        fire.setColorAt(1, QColor(255, 120, 20));
        p.setBrush(fire);
        p.drawPath(flame);
    }
    return img;
}

QImage chapelArches()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, {{0, QColor(200, 190, 170)}, {1, QColor(120, 104, 88)}});
    // Five nested arches scaled 1, 0.84, 0.68, 0.52 and 0.36, all centred and standing on the
    // bottom edge; at i = 1 the arch is 806.4 px wide and 816.5 px tall. The paths stay open at
    // the bottom, so no floor line is stroked, and the pen narrows with the scale.
    for (int i = 0; i < 5; ++i) {
        const qreal scale = 1.0 - i * 0.16;
        const qreal w = kWidth * 0.5 * scale;
        const qreal h = kHeight * 0.9 * scale;
        const QRectF r(kWidth / 2.0 - w / 2, kHeight - h, w, h);
        QPainterPath arch;
        arch.moveTo(r.left(), r.bottom());
        arch.lineTo(r.left(), r.top() + r.width() / 2);
        arch.arcTo(QRectF(r.left(), r.top(), r.width(), r.width()), 180, -180);
        arch.lineTo(r.right(), r.bottom());
        p.setPen(QPen(QColor(90, 76, 64, 220), 40 * scale));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arch);
    }
    glow(p, QPointF(kWidth / 2.0, kHeight * 0.55), 300, QColor(255, 250, 230, 160));
    return img;
}

// ---- abstract

QImage softWaves()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, {{0, QColor(18, 40, 90)}, {1, QColor(60, 20, 90)}});
    for (int band = 0; band < 7; ++band) {
        QPainterPath path;
        // Seven bands with tops from 0.25 h to 0.85 h, each a sine with an 80 px amplitude and a
        // period of about 1885 px (2π × 300), shifted 0.7 rad per band.
        const qreal base = kHeight * (0.25 + band * 0.1);
        path.moveTo(0, base);
        for (int x = 0; x <= kWidth; x += 10)
            path.lineTo(x, base + 80 * qSin(x / 300.0 + band * 0.7));
        path.lineTo(kWidth, kHeight);
        path.lineTo(0, kHeight);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        // Alpha 40 lets the bands overlap, so lower areas, covered by more bands, come out more
        // strongly tinted; the hue steps by 18 from 200.
        p.setBrush(QColor::fromHsv((200 + band * 18) % 360, 160, 220, 40));
        p.drawPath(path);
    }
    return img;
}

QImage bokeh()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(23);
    verticalGradient(p, {{0, QColor(30, 12, 40)}, {1, QColor(10, 20, 40)}});
    for (int i = 0; i < 90; ++i) {
        const QPointF c(rng.bounded(kWidth), rng.bounded(kHeight));
        const qreal r = 20 + rng.bounded(110);
        QColor colour = QColor::fromHsv(20 + rng.bounded(60), 120 + rng.bounded(100), 255);
        colour.setAlpha(30 + rng.bounded(70));
        glow(p, c, r, colour,
             QColor(colour.red(), colour.green(), colour.blue(), colour.alpha() / 3));
    }
    return img;
}

QImage triangles()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(29);
    const int cols = 16;
    const int rows = 9;
    // 16 × 9 cells of 120 × 120 px; each is split along the diagonal from top right to bottom left
    // into two triangles, the second 8 higher in hue and brighter.
    const qreal cw = qreal(kWidth) / cols;
    const qreal ch = qreal(kHeight) / rows;
    p.setPen(Qt::NoPen);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const QRectF cell(c * cw, r * ch, cw, ch);
            // Hue grows from left to right and value from top to bottom, each with a little random
            // jitter.
            const int hue = 180 + int(40.0 * c / cols) + rng.bounded(12);
            const int value = 60 + int(120.0 * r / rows) + rng.bounded(30);
            p.setBrush(QColor::fromHsv(hue, 140, qMin(255, value)));
            p.drawPolygon(QPolygonF({cell.topLeft(), cell.topRight(), cell.bottomLeft()}));
            p.setBrush(QColor::fromHsv(hue + 8, 150, qMin(255, value + 20)));
            p.drawPolygon(QPolygonF({cell.topRight(), cell.bottomRight(), cell.bottomLeft()}));
        }
    }
    return img;
}

// ---- seasonal

QImage autumnLeaves()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(31);
    verticalGradient(p, {{0, QColor(90, 50, 24)}, {1, QColor(40, 20, 10)}});
    for (int i = 0; i < 220; ++i) {
        // save and restore keep each leaf's translation and rotation from piling onto the next
        // leaf.
        p.save();
        p.translate(rng.bounded(kWidth), rng.bounded(kHeight));
        p.rotate(rng.bounded(360));
        const qreal s = 20 + rng.bounded(40);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(10 + rng.bounded(35), 200, 150 + rng.bounded(100), 200));
        // The leaf's half-length is 20 to 59 px and its half-width 0.45 of that; the darker line
        // along the long axis is the vein.
        p.drawEllipse(QPointF(0, 0), s, s * 0.45);
        p.setPen(QPen(QColor(60, 30, 10, 160), 2));
        p.drawLine(QPointF(-s, 0), QPointF(s, 0));
        p.restore();
    }
    return img;
}

QImage winterSnow()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(37);
    verticalGradient(
        p, {{0, QColor(30, 50, 90)}, {0.7, QColor(110, 140, 180)}, {1, QColor(220, 230, 240)}});
    // The snow bank is drawn first, so the 700 flakes fall over it too.
    hills(p, kHeight * 0.92, 80, 1.2, 0.3, QColor(236, 242, 250));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 700; ++i) {
        const qreal r = 1.5 + rng.generateDouble() * 5;
        p.setBrush(QColor(255, 255, 255, 120 + rng.bounded(135)));
        p.drawEllipse(QPointF(rng.bounded(kWidth), rng.bounded(kHeight)), r, r);
    }
    return img;
}

QImage springBlossoms()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(41);
    verticalGradient(p, {{0, QColor(160, 200, 236)}, {1, QColor(236, 244, 250)}});
    p.setPen(QPen(QColor(80, 56, 44), 22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, kHeight * 0.2), QPointF(kWidth * 0.7, kHeight * 0.35));
    p.setPen(QPen(QColor(80, 56, 44), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(kWidth * 0.3, kHeight * 0.26), QPointF(kWidth * 0.5, kHeight * 0.5));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 160; ++i) {
        // Blossoms keep to the left 80% and to the band from 108 to 648 px down, around the
        // branches.
        const QPointF c(rng.bounded(int(kWidth * 0.8)),
                        kHeight * 0.1 + rng.bounded(int(kHeight * 0.5)));
        const qreal r = 10 + rng.bounded(16);
        // Five petals 72° apart, each centred 0.8 r out with radius 0.6 r and drawing its own pink
        // from rng; the yellow centre goes on top.
        for (int petal = 0; petal < 5; ++petal) {
            const qreal a = petal * 2 * M_PI / 5;
            p.setBrush(QColor(250, 190 + rng.bounded(30), 210, 220));
            p.drawEllipse(c + QPointF(qCos(a), qSin(a)) * r * 0.8, r * 0.6, r * 0.6);
        }
        p.setBrush(QColor(250, 220, 120));
        p.drawEllipse(c, r * 0.3, r * 0.3);
    }
    return img;
}

QImage christmasStar()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(43);
    verticalGradient(p, {{0, QColor(4, 8, 30)}, {1, QColor(20, 30, 60)}});
    stars(p, rng, 500, kHeight);
    const QPointF c(kWidth * 0.5, kHeight * 0.3);
    glow(p, c, 320, QColor(255, 250, 220, 140));
    QPolygonF star;
    for (int i = 0; i < 16; ++i) {
        // Sixteen points every 22.5°, starting straight up. Even points are tips: every fourth one
        // (up, right, down, left) reaches 150 px and the diagonals reach 70; odd points at 18 px
        // form the notches between them.
        const qreal a = i * M_PI / 8 - M_PI / 2;
        const qreal r = (i % 2 == 0) ? (i % 4 == 0 ? 150 : 70) : 18;
        star << c + QPointF(qCos(a), qSin(a)) * r;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 252, 236));
    p.drawPolygon(star);
    // The hills go last and cover the stars at the bottom.
    hills(p, kHeight * 0.97, 100, 0.9, 2.0, QColor(8, 10, 18));
    return img;
}

// ---- textures

QImage parchment()
{
    QImage img = canvas();
    {
        // This painter ends at the closing brace, before grain writes pixels directly; a new
        // painter is opened afterwards for the stains and vignette.
        QPainter p(&img);
        verticalGradient(p, {{0, QColor(226, 208, 170)}, {1, QColor(206, 184, 140)}});
    }
    QRandomGenerator rng(47);
    grain(img, rng, 10);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Thirty faint brown stains with a radius of 80 to 279 px, laid over the grain.
    for (int i = 0; i < 30; ++i)
        glow(p, QPointF(rng.bounded(kWidth), rng.bounded(kHeight)), 80 + rng.bounded(200),
             QColor(150, 110, 60, 30));
    vignette(p, 170);
    return img;
}

QImage slate()
{
    QImage img = canvas();
    {
        QPainter p(&img);
        verticalGradient(p, {{0, QColor(58, 64, 72)}, {1, QColor(38, 42, 48)}});
    }
    QRandomGenerator rng(53);
    grain(img, rng, 14);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 14), 3));
    // Sixty faint streaks across the full width, each ending −60 to 59 px from its starting
    // height.
    for (int i = 0; i < 60; ++i) {
        const qreal y = rng.bounded(kHeight);
        p.drawLine(QPointF(0, y), QPointF(kWidth, y + rng.bounded(120) - 60));
    }
    vignette(p, 140);
    return img;
}

QImage woodGrain()
{
    QImage img = canvas();
    {
        QPainter p(&img);
        p.fillRect(img.rect(), QColor(120, 78, 44));
        p.setRenderHint(QPainter::Antialiasing);
        // Lines every 3 px with a 3 px pen, so neighbouring lines touch. The two sines give a
        // shade within ±28, added in full to red and green and halved for blue.
        for (int y = 0; y < kHeight; y += 3) {
            const int shade = int(18 * qSin(y / 9.0) + 10 * qSin(y / 41.0));
            p.setPen(QPen(QColor(qBound(0, 120 + shade, 255), qBound(0, 78 + shade, 255),
                                 qBound(0, 44 + shade / 2, 255)),
                          3));
            QPainterPath line;
            line.moveTo(0, y);
            // Each line waves by up to 6 px, sampled every 40 px; the phase moves with y, so the
            // waves shift from row to row.
            for (int x = 0; x <= kWidth; x += 40)
                line.lineTo(x, y + 6 * qSin(x / 180.0 + y / 60.0));
            p.drawPath(line);
        }
    }
    // Grain comes after the first painter has ended, as grain requires.
    QRandomGenerator rng(59);
    grain(img, rng, 8);
    QPainter p(&img);
    vignette(p, 150);
    return img;
}

// One entry per picture: category names the sub-folder, file gives the name, whose extension also
// selects PNG or JPEG, and paint draws the picture only when it is needed, so files that exist
// cost no painting.
struct Picture {
    const char* category;
    const char* file;
    std::function<QImage()> paint;
};

} // namespace

int main(int argc, char** argv)
{
    // Without a display the offscreen platform is used, unless the caller has already chosen one;
    // this has to happen before QGuiApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 marks wrong usage; 1 marks a picture that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: qlybackgrounds <slides/backgrounds folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QList<Picture> pictures = {
        {"nature", "sunrise-hills.jpg", sunriseHills},
        {"nature", "mountain-lake.jpg", mountainLake},
        {"nature", "starry-field.jpg", starryField},
        {"nature", "forest-mist.jpg", forestMist},
        {"church", "stained-glass.jpg", stainedGlass},
        {"church", "cross-at-dawn.jpg", crossAtDawn},
        {"church", "candlelight.jpg", candlelight},
        {"church", "chapel-arches.jpg", chapelArches},
        {"abstract", "soft-waves.jpg", softWaves},
        {"abstract", "bokeh.jpg", bokeh},
        {"abstract", "triangles.png", triangles},
        {"seasonal", "autumn-leaves.jpg", autumnLeaves},
        {"seasonal", "winter-snow.jpg", winterSnow},
        {"seasonal", "spring-blossoms.jpg", springBlossoms},
        {"seasonal", "christmas-star.jpg", christmasStar},
        {"textures", "parchment.jpg", parchment},
        {"textures", "slate.jpg", slate},
        {"textures", "wood-grain.jpg", woodGrain},
    };
    int failures = 0;
    int painted = 0;
    for (const Picture& picture : pictures) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(picture.category);
        const QString path = folder + QLatin1Char('/') + QLatin1String(picture.file);
        // Existing pictures are kept, so a rerun only fills in the missing ones.
        if (QFileInfo::exists(path))
            continue;
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "qlybackgrounds: cannot create %s\n", qPrintable(folder));
            ++failures;
            continue;
        }
        // Written under a temporary name and renamed, so an interrupted run
        // leaves no half picture that later runs would keep.
        const QString partial = path + QStringLiteral(".part");
        // triangles is the only PNG here; 88 is passed as the save quality.
        const char* format = path.endsWith(QLatin1String(".png")) ? "PNG" : "JPG";
        if (!picture.paint().save(partial, format, 88) || !QFile::rename(partial, path)) {
            // Removes any leftover partial file, whether painting and saving or the rename failed;
            // the loop goes on with the next picture.
            QFile::remove(partial);
            std::fprintf(stderr, "qlybackgrounds: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        ++painted;
    }
    // Nothing is printed when every picture existed already.
    if (painted > 0)
        std::printf("Painted %d slide backgrounds into %s\n", painted, qPrintable(root));
    return failures == 0 ? 0 : 1;
}
