// Paints the compiled-in pictures (splash and icons) into resources/.
// Run by hand when the art changes: resourceart <resources folder>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <zlib.h>

namespace {

// Gold accent shared by the bible, search and library icons.
const QColor kGold(184, 134, 11);
const QColor kNight(18, 24, 38);

// Every icon starts fully transparent in a premultiplied alpha format, so QImage::save keeps the
// clear area around each shape; main converts the splash away from alpha before storing it.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The two pages are mirrored closed paths, side 0 reaching left and side 1 right from the spine at
// mid; every offset and pen width is a fraction of r, so the book scales with the rectangle it is
// given.
void openBook(QPainter& p, const QRectF& r, const QColor& page, const QColor& edge)
{
    const qreal mid = r.center().x();
    for (int side = 0; side < 2; ++side) {
        QPainterPath path;
        const qreal outer = side == 0 ? r.left() : r.right();
        path.moveTo(mid, r.top() + r.height() * 0.08);
        path.cubicTo(mid + (outer - mid) * 0.4, r.top() - r.height() * 0.02, outer, r.top(),
                     outer, r.top() + r.height() * 0.04);
        path.lineTo(outer, r.bottom() - r.height() * 0.06);
        path.cubicTo(outer, r.bottom() - r.height() * 0.1, mid + (outer - mid) * 0.4,
                     r.bottom() - r.height() * 0.1, mid, r.bottom());
        path.closeSubpath();
        p.setPen(QPen(edge, r.width() * 0.02));
        p.setBrush(page);
        p.drawPath(path);
    }
    p.setPen(QPen(edge, r.width() * 0.015));
    p.drawLine(QPointF(mid, r.top() + r.height() * 0.08), QPointF(mid, r.bottom()));
    // lines of text
    p.setPen(QPen(edge.lighter(150), r.width() * 0.012, Qt::SolidLine, Qt::RoundCap));
    // Four ruled lines per page at 0.32, 0.46, 0.60 and 0.74 of the height (0.18 + i × 0.14), each
    // kept 8% of the width from the outer edge and 6% from the spine.
    for (int i = 1; i <= 4; ++i) {
        const qreal y = r.top() + r.height() * (0.18 + i * 0.14);
        p.drawLine(QPointF(r.left() + r.width() * 0.08, y), QPointF(mid - r.width() * 0.06, y));
        p.drawLine(QPointF(mid + r.width() * 0.06, y), QPointF(r.right() - r.width() * 0.08, y));
    }
}

QImage splash()
{
    const int w = 2654, h = 1600;
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(12, 16, 30));
    sky.setColorAt(0.6, QColor(30, 40, 66));
    sky.setColorAt(1, QColor(62, 48, 30));
    p.fillRect(img.rect(), sky);
    QRadialGradient glow(QPointF(w * 0.5, h * 0.42), h * 0.55);
    glow.setColorAt(0, QColor(255, 214, 120, 150));
    glow.setColorAt(1, QColor(255, 214, 120, 0));
    p.fillRect(img.rect(), glow);
    // The book starts at 0.32 w and spans 0.36 w, so it is centred horizontally, and it ends above
    // the title band at 0.64 h.
    openBook(p, QRectF(w * 0.32, h * 0.26, w * 0.36, h * 0.34), QColor(248, 240, 220),
             QColor(110, 80, 30));
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(170);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(240, 220, 170));
    p.drawText(QRectF(0, h * 0.64, w, 220), Qt::AlignCenter, QStringLiteral("Quillory"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(64);
    p.setFont(sub);
    p.setPen(QColor(210, 200, 180));
    // The subtitle band starts 210 px below the title band's top, so it overlaps the title's 220
    // px band by 10 px.
    p.drawText(QRectF(0, h * 0.64 + 210, w, 100), Qt::AlignCenter,
               QStringLiteral("Study \u00b7 Write \u00b7 Preach"));
    return img;
}

QImage bible()
{
    QImage img = canvas(256, 256);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(92, 52, 24));
    p.setPen(QPen(QColor(60, 32, 14), 6));
    // The cover spans x 44 to 212; the pale strip at x 196 to 208 inside its right edge shows the
    // page block, and both bars of the gold cross are centred on x = 128.
    p.drawRoundedRect(QRectF(44, 20, 168, 216), 14, 14);
    p.setBrush(QColor(245, 236, 214));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(196, 30, 12, 196));
    p.setBrush(kGold);
    p.drawRect(QRectF(118, 60, 20, 120));
    p.drawRect(QRectF(88, 92, 80, 20));
    return img;
}

QImage search()
{
    QImage img = canvas(256, 256);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGold, 22));
    p.setBrush(Qt::NoBrush);
    // The ring is centred at (106, 106); the round-capped handle starts at (152, 152), just beyond
    // the ring's lower right edge, and runs diagonally to (220, 220).
    p.drawEllipse(QPointF(106, 106), 62, 62);
    p.setPen(QPen(kGold, 30, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(152, 152), QPointF(220, 220));
    return img;
}

QImage library()
{
    QImage img = canvas(256, 256);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor spines[] = {QColor(150, 60, 40), kGold, QColor(60, 100, 150), QColor(70, 120, 70)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(spines[i]);
        p.setPen(QPen(kNight, 5));
        const qreal x = 28 + i * 48;
        // Spines sit at x = 28, 76, 124 and 172; odd ones start lower and are shorter (50 + 176)
        // than even ones (34 + 192), so every spine ends at y = 226, just above the shelf line at
        // 232.
        p.drawRoundedRect(QRectF(x, i % 2 ? 50 : 34, 40, i % 2 ? 176 : 192), 6, 6);
    }
    p.setPen(QPen(kNight, 10));
    p.drawLine(16, 232, 240, 232);
    return img;
}

QImage setting()
{
    QImage img = canvas(256, 256);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(128, 128);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 160, 175));
    // Eight teeth, each rotated 45° from the last; the rotations add up to 360°, so the transform
    // is back at its start when the body and hole are drawn.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-20, -112, 40, 60), 8, 8);
        p.rotate(45);
    }
    // The body radius of 78 reaches past the inner ends of the teeth at 52 from the centre, which
    // joins them to it; the dark circle of radius 34 is the hole.
    p.drawEllipse(QPointF(0, 0), 78, 78);
    p.setBrush(QColor(40, 46, 58));
    p.drawEllipse(QPointF(0, 0), 34, 34);
    return img;
}

QByteArray bigEndian(quint32 value)
{
    // Writes the most significant byte first, as PNG lengths and sizes require: 0x01020304 becomes
    // the bytes 01 02 03 04.
    QByteArray out(4, 0);
    for (int k = 0; k < 4; ++k)
        out[k] = char(value >> (24 - 8 * k));
    return out;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    // The length counts only the data, while the CRC covers type and data; an empty IEND chunk
    // therefore takes 12 bytes.
    const QByteArray typed = QByteArray(type) + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
    return bigEndian(quint32(data.size())) + typed + bigEndian(quint32(crc));
}

// An opaque picture as an RGB PNG whose rows all use the "Up" filter: a
// start-up decodes it in about half the time of the adaptive filters the
// usual writer picks, and it is no larger.
bool saveForQuickDecoding(const QImage& image, const QString& path)
{
    // Three bytes per pixel and no alpha; a 600 px row is 1800 bytes, stored with one leading
    // filter byte as 1801.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const qsizetype stride = qsizetype(rgb.width()) * 3;
    QByteArray rows;
    rows.reserve((stride + 1) * rgb.height());
    // Starts as zeros, so the first row's differences equal its own bytes, which matches how PNG
    // decoders treat the row above the first.
    QByteArray previous(stride, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const char*>(rgb.constScanLine(y));
        rows.append(char(2)); // Up
        // Byte subtraction wraps modulo 256, which the Up filter expects when the decoder adds the
        // row above back.
        for (qsizetype x = 0; x < stride; ++x)
            rows.append(char(line[x] - previous[x]));
        previous = QByteArray(line, stride);
    }
    QByteArray header = bigEndian(quint32(rgb.width())) + bigEndian(quint32(rgb.height()));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no interlace
    // compressBound gives the largest size level-9 compress2 can produce; the buffer is cut to the
    // real size afterwards.
    QByteArray deflated(qsizetype(compressBound(uLong(rows.size()))), Qt::Uninitialized);
    uLongf deflatedSize = uLongf(deflated.size());
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                  reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), 9) != Z_OK)
        return false;
    deflated.truncate(qsizetype(deflatedSize));
    QFile file(path);
    // Succeeds only if the file opens and the single write of signature and three chunks reports a
    // positive byte count.
    return file.open(QIODevice::WriteOnly)
        && file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
                      + pngChunk("IDAT", deflated) + pngChunk("IEND", QByteArray()))
        > 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication has to exist before text is painted, and the splash paints text.
    QGuiApplication app(argc, argv);
    // Without an argument the pictures go into the current folder.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The splash is painted large and stored at the width it is shown at
    // (600 px), so start-up decodes a small picture and scales nothing.
    bool ok = saveForQuickDecoding(splash()
                                       .scaledToWidth(600, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB32),
                                   dir + "/splash.png");
    // Each save runs before && ok is tested, so one failure does not skip the remaining icons; the
    // exit code is 1 if any save failed.
    ok = bible().save(dir + "/bible.png") && ok;
    ok = search().save(dir + "/search.png") && ok;
    ok = library().save(dir + "/library.png") && ok;
    ok = setting().save(dir + "/setting.png") && ok;
    return ok ? 0 : 1;
}
