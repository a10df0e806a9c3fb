// Drawing a slide: one routine for the preview, the thumbnails, the
// presenter and the PDF. Every position, width and font size is a fraction of
// the requested size, so every picture of a slide has the same composition.
#include "slidebuilder.h"

#include "core/pictureplaceholder.h"
#include "core/theme.h"
#include "sermon/sermonpictures.h"
#include "sermon/slidepicture.h"
#include "sermon/sliderules.h"

#include <QBrush>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <utility>

namespace {

// The stacking of a slide's items, bottom to top.
constexpr qreal kBackgroundZ = 0;
constexpr qreal kDarkeningZ = 1;
constexpr qreal kShadowZ = 2;
constexpr qreal kTextZ = 3;

// Text laid out per item: a slide shows far less, and laying out a hostile
// line of hundreds of thousands of characters would freeze the window. The
// slide's stored text is not touched.
constexpr int kMaxDrawnChars = 2000;

QString drawnText(const QString& text) { return text.left(kMaxDrawnChars); }

// The first lines, each cut, up to as many characters as are drawn: enough
// for any joined text (subtitle, verse) to be cut afterwards.
QStringList drawnLines(const QStringList& lines)
{
    QStringList out;
    int total = 0;
    for (const QString& line : lines) {
        if (total > kMaxDrawnChars)
            break;
        out.append(drawnText(line));
        total += out.last().size() + 2;
    }
    return out;
}

QFont slideFont(const QString& family, double pointSize, bool bold, bool italic = false)
{
    // A tiny scene would ask for size 0, which fonts refuse.
    QFont font(family, std::max(1, int(pointSize)), bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

QGraphicsTextItem* addText(QGraphicsScene* scene, const QString& text, const QFont& font,
                           const QColor& color, double textWidth, bool centred, qreal z)
{
    auto* item = new QGraphicsTextItem;
    // Width, font and alignment before the text: each change lays the text
    // out again, and text set first would be laid out on one endless line.
    // Nobody undoes a drawn slide.
    item->document()->setUndoRedoEnabled(false);
    item->setTextWidth(textWidth);
    if (centred) {
        QTextOption option = item->document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        item->document()->setDefaultTextOption(option);
    }
    item->setFont(font);
    item->setDefaultTextColor(color);
    item->setPlainText(text);
    item->setZValue(z);
    scene->addItem(item);
    return item;
}

// The picture covering w by h, its middle cut out; null when it cannot be
// drawn.
QImage backgroundImage(const QString& path, int iw, int ih)
{
    QImage scaled = SlideBuilder::coverPicture(path, iw, ih);
    // A picture of the slide's own size is taken whole, without a copy.
    if (scaled.isNull() || scaled.size() == QSize(iw, ih))
        return scaled;
    const int left = (scaled.width() - iw) / 2;
    const int top = (scaled.height() - ih) / 2;
    return scaled.copy(left, top, iw, ih);
}

QPixmap backgroundPixmap(const QString& path, int iw, int ih)
{
    return QPixmap::fromImage(backgroundImage(path, iw, ih));
}

QString backgroundKey(const QString& path, int iw, int ih)
{
    return QStringLiteral("%1x%2:").arg(iw).arg(ih) + path;
}

// A background the slide names but does not draw: the placeholder naming
// it, at the middle of the black slide, never wider than half of it.
void addPlaceholder(QGraphicsScene* scene, const QString& stored, double w, double h)
{
    const QImage box = PicturePlaceholder::image(stored, Themes::code(Theme::Dark));
    const double scale = qMin(1.0, 0.5 * w / box.width());
    if (scale <= 0)
        return;
    QGraphicsPixmapItem* item = scene->addPixmap(QPixmap::fromImage(box));
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setScale(scale);
    item->setPos((w - box.width() * scale) / 2, (h - box.height() * scale) / 2);
    // Where a picture's darkening lies: above the black, below the words.
    item->setZValue(kDarkeningZ);
}

void addBackground(QGraphicsScene* scene, const QString& stored, const QString& path, double w,
                   double h, SlideBuilder::BackgroundCache* cache)
{
    const QRectF whole(0, 0, w, h);
    const int iw = int(w);
    const int ih = int(h);
    QPixmap picture;
    if (iw > 0 && ih > 0 && !path.isEmpty()) {
        if (cache) {
            const QString key = backgroundKey(path, iw, ih);
            const auto found = cache->constFind(key);
            if (found != cache->constEnd()) {
                picture = found.value();
            } else {
                picture = backgroundPixmap(path, iw, ih);
                cache->insert(key, picture);
            }
        } else {
            picture = backgroundPixmap(path, iw, ih);
        }
    }
    if (picture.isNull()) {
        scene->addRect(whole, Qt::NoPen, QBrush(Qt::black))->setZValue(kBackgroundZ);
        if (!stored.isEmpty())
            addPlaceholder(scene, stored, w, h);
        return;
    }
    QGraphicsPixmapItem* item = scene->addPixmap(picture);
    item->setPos(0, 0);
    item->setZValue(kBackgroundZ);
    scene->addRect(whole, Qt::NoPen, QBrush(QColor(0, 0, 0, 100)))->setZValue(kDarkeningZ);
}

void drawTitleOnly(QGraphicsScene* scene, const Slide& slide, double w, double h)
{
    const QFont titleFont = slideFont(QStringLiteral("Arial"), h / 8, true);
    const QString titleText = drawnText(slide.title);
    QGraphicsTextItem* shadow =
        addText(scene, titleText, titleFont, QColor(0, 0, 0, 150), 0.85 * w, true, kShadowZ);
    QGraphicsTextItem* title =
        addText(scene, titleText, titleFont, Qt::white, 0.85 * w, true, kTextZ);

    const QString subtitleText = drawnText(SlideRules::subtitleText(drawnLines(slide.bullets)));
    QGraphicsTextItem* subtitle = nullptr;
    double subtitleBlock = 0;
    if (!subtitleText.isEmpty()) {
        subtitle = addText(scene, subtitleText, slideFont(QStringLiteral("Arial"), h / 20, false),
                           QColor(220, 220, 220, 255), 0.75 * w, true, kTextZ);
        subtitleBlock = subtitle->boundingRect().height() + 0.04 * h;
    }
    const double titleHeight = title->boundingRect().height();
    const double top = (h - (titleHeight + subtitleBlock)) / 2;
    const double left = (w - title->boundingRect().width()) / 2;
    title->setPos(left, top);
    shadow->setPos(left + 2, top + 2);
    if (subtitle)
        subtitle->setPos((w - subtitle->boundingRect().width()) / 2, top + titleHeight + 0.04 * h);
}

void drawScripture(QGraphicsScene* scene, const Slide& slide, double w, double h)
{
    const QString verse = drawnText(SlideRules::verseText(drawnLines(slide.bullets)));
    const double size = SlideRules::scriptureFontScale(verse) * h / 14;
    QGraphicsTextItem* text =
        addText(scene, verse, slideFont(QStringLiteral("Georgia"), size, false, true), Qt::white,
                0.75 * w, true, kTextZ);
    QGraphicsTextItem* reference =
        addText(scene, drawnText(slide.title), slideFont(QStringLiteral("Arial"), h / 24, true),
                QColor(190, 200, 255, 255), 0.75 * w, true, kTextZ);
    const double gap = 0.05 * h;
    const double total = text->boundingRect().height() + gap + reference->boundingRect().height();
    const double top = std::max(0.08 * h, (h - total) / 2);
    const double left = (w - 0.75 * w) / 2;
    text->setPos(left, top);
    reference->setPos(left, top + text->boundingRect().height() + gap);
}

// A bullet's text as drawn.
QString bulletText(const QString& bullet)
{
    return drawnText(QStringLiteral("  \u2022  ") + drawnText(bullet.trimmed()));
}

struct BulletLayout {
    QList<double> tops;    // of the bullets drawn, in order
    bool overruns = false; // a bullet drawn would end in the slide's last twentieth
};

// Where the bullets go at point size `size` (its unit the size itself): the
// first at 0.3 H or below the title's text, each the larger of 2.2 units and
// its height and 0.6 units below the one before, up to the first that would
// start below 0.9 H. A bullet whose text would end below 0.95 H makes it
// overrun, and it and all after it are not drawn.
BulletLayout layBullets(const QStringList& bullets, double size, double w, double h,
                        double titleBottom)
{
    const QFont font = slideFont(QStringLiteral("Arial"), size, false);
    const double unit = size;
    const double minimumStep = 2.2 * unit;
    const double gap = 0.6 * unit;
    BulletLayout layout;
    // Laid out as the drawn item lays it out, without an item or a scene.
    QGraphicsTextItem measure;
    measure.document()->setUndoRedoEnabled(false);
    measure.setTextWidth(0.8 * w);
    measure.setFont(font);
    const double margin = measure.document()->documentMargin();
    double y = std::max(0.3 * h, titleBottom + gap);
    for (const QString& bullet : bullets) {
        // What would start below the last tenth is left out.
        if (y > 0.9 * h)
            break;
        measure.setPlainText(bulletText(bullet));
        const double height = measure.boundingRect().height();
        if (y + height - margin > 0.95 * h) {
            layout.overruns = true;
            break;
        }
        layout.tops.append(y);
        y += std::max(minimumStep, height + gap);
    }
    return layout;
}

void drawBulletList(QGraphicsScene* scene, const Slide& slide, double w, double h)
{
    const QFont titleFont = slideFont(QStringLiteral("Arial"), h / 12, true);
    const QString titleText = drawnText(slide.title);
    QGraphicsTextItem* title =
        addText(scene, titleText, titleFont, Qt::white, 0.85 * w, false, kTextZ);
    title->setPos(0.075 * w, 0.08 * h);
    addText(scene, titleText, titleFont, QColor(0, 0, 0, 150), 0.85 * w, false, kShadowZ)
        ->setPos(0.075 * w + 2, 0.08 * h + 2);

    // A title that wraps onto more lines pushes the bullets down, so it never
    // covers the first one.
    // The title's text ends its document's margin above the item's bottom.
    const double titleBottom =
        0.08 * h + title->boundingRect().height() - title->document()->documentMargin();
    // A long bullet would run off the slide's bottom: the bullets get
    // smaller, all together, a tenth at a time, down to a least size; what
    // still runs off at that size is left out.
    const int fullSize = int(h / 18);
    double size = fullSize;
    BulletLayout layout = layBullets(slide.bullets, size, w, h, titleBottom);
    while (layout.overruns && size > 0.6 * fullSize) {
        size *= 0.9;
        layout = layBullets(slide.bullets, size, w, h, titleBottom);
    }
    const QFont bulletFont = slideFont(QStringLiteral("Arial"), size, false);
    for (qsizetype i = 0; i < layout.tops.size(); ++i) {
        const QString text = bulletText(slide.bullets.at(i));
        addText(scene, text, bulletFont, QColor(0, 0, 0, 130), 0.8 * w, false, kShadowZ)
            ->setPos(0.1 * w + 1, layout.tops.at(i) + 1);
        addText(scene, text, bulletFont, Qt::white, 0.8 * w, false, kTextZ)
            ->setPos(0.1 * w, layout.tops.at(i));
    }
}

} // namespace

// Small slides (thumbnails, the preview) read the picture at the reduced size
// straight away, which spares decoding the whole picture for every thumbnail.
QImage SlideBuilder::coverPicture(const QString& path, int width, int height)
{
    // A background may name any file: only a picture of a sensible size is
    // decoded.
    const SlidePicture::Check checked = SlidePicture::check(path);
    if (!checked.ok)
        return QImage();
    QImageReader reader(path, checked.format);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        const QSize cover = full.scaled(width, height, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < full.width())
            reader.setScaledSize(cover);
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    const QSize cover = picture.size().scaled(width, height, Qt::KeepAspectRatioByExpanding);
    if (picture.size() == cover)
        return picture;
    return picture.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

void SlideBuilder::renderSlideToScene(QGraphicsScene* scene, const Slide& slide, double width,
                                      double height)
{
    renderSlideToScene(scene, slide, width, height, nullptr);
}

void SlideBuilder::renderSlideToScene(QGraphicsScene* scene, const Slide& slide, double width,
                                      double height, BackgroundCache* backgrounds)
{
    scene->clear();
    scene->setSceneRect(0, 0, width, height);
    addBackground(scene, slide.background, SermonPictures::resolve(slide.background), width, height,
                  backgrounds);
    switch (slide.layout) {
    case Slide::TitleOnly:
        drawTitleOnly(scene, slide, width, height);
        break;
    case Slide::ScriptureQuote:
        drawScripture(scene, slide, width, height);
        break;
    default:
        drawBulletList(scene, slide, width, height);
        break;
    }
}

QPixmap SlideBuilder::renderSlideThumbnail(const Slide& slide, int width, int height)
{
    QGraphicsScene scene;
    renderSlideToScene(&scene, slide, width, height);
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(0, 0, width, height), scene.sceneRect(), Qt::KeepAspectRatio);
    painter.end();
    return pixmap;
}

double SlideBuilder::scriptureFontScale(const QString& text)
{
    return SlideRules::scriptureFontScale(text);
}
