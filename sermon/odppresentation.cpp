/*
 * Turns a list of slides into the members of an OpenDocument presentation package and writes them
 * out as a zip archive. buildEntries first reads each distinct background picture and builds a
 * per-slide list of picture names, empty where a slide has none. It then generates content.xml,
 * styles.xml and the manifest from that one list, so page styles, fill images and manifest entries
 * all follow the same names. Every XML member is streamed through XmlOut into a UTF-8 buffer, with
 * small helpers writing the repeated style and frame fragments. Names must agree across members:
 * content.xml refers to the fill images "bg<i>" and the master page "Default" from styles.xml, and
 * its spans refer to T1, T2, BulletText, CenterPara and VerseText<i>.
 */
#include "odppresentation.h"

#include "core/errortext.h"
#include "core/storebudget.h"
#include "core/xmltext.h"
#include "sermon/sermonpictures.h"
#include "sermon/slidepicture.h"
#include "sermon/sliderules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>

namespace OdpPresentation {

namespace {

const char* const kMimeType = "application/vnd.oasis.opendocument.presentation";

// Namespace declarations placed on both document roots by documentRoot; they cover every prefix
// used in the element and attribute names below, so a new prefix anywhere needs a row here.
const char* const kNamespaces[][2] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"xmlns:presentation", "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"},
    {"xmlns:xlink", "http://www.w3.org/1999/xlink"},
};

// A writer into a byte buffer, so that the declaration names UTF-8.
class XmlOut
{
public:
    // m_bytes, m_buffer and m_xml are declared in that order, so the byte array exists before the
    // buffer points at it and the buffer exists before the writer takes it; reordering the members
    // would break this. The buffer is opened and attached before writeStartDocument so the
    // declaration lands in m_bytes.
    XmlOut()
        : m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_xml.setDevice(&m_buffer);
        m_xml.writeStartDocument();
    }

    QXmlStreamWriter& xml() { return m_xml; }

    // Names are ASCII literals, hence QLatin1String; every start needs a matching end, though
    // finish closes whatever is still open.
    void start(const char* name) { m_xml.writeStartElement(QLatin1String(name)); }
    void end() { m_xml.writeEndElement(); }
    void attr(const char* name, const QString& value)
    {
        XmlText::writeAttribute(m_xml, QLatin1String(name), value);
    }
    // Literal values are ASCII, so the Latin-1 conversion leaves them unchanged.
    void attr(const char* name, const char* value) { attr(name, QString::fromLatin1(value)); }
    void text(const QString& text) { XmlText::writeCharacters(m_xml, text); }

    // Opens the root element and declares every namespace on it; the caller adds the children and
    // closes the root with end().
    void documentRoot(const char* name)
    {
        start(name);
        for (const auto& ns : kNamespaces)
            attr(ns[0], ns[1]);
        attr("office:version", "1.3");
    }

    // Call once, after all elements are written; callers turn the text back into bytes with toUtf8
    // for the archive.
    QString finish()
    {
        m_xml.writeEndDocument();
        m_buffer.close();
        return QString::fromUtf8(m_bytes);
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QXmlStreamWriter m_xml;
};

// A drawing-page style with a black fill, used for the master page (dp1) and for each slide
// without a picture, so every slide has a page fill of its own.
void solidBlackPage(XmlOut& out, const QString& name)
{
    out.start("style:style");
    out.attr("style:name", name);
    out.attr("style:family", "drawing-page");
    out.start("style:drawing-page-properties");
    out.attr("draw:fill", "solid");
    out.attr("draw:fill-color", "#000000");
    out.end();
    out.end();
}

// Opens a frame style with no fill and no outline but leaves style:style open, so the caller can
// add text properties and must close it with end(). autoGrow lets the frame grow with its text;
// middle centres the text vertically.
void graphicStyle(XmlOut& out, const char* name, bool autoGrow, bool middle)
{
    out.start("style:style");
    out.attr("style:name", name);
    out.attr("style:family", "graphic");
    out.start("style:graphic-properties");
    out.attr("draw:fill", "none");
    out.attr("draw:stroke", "none");
    if (autoGrow)
        out.attr("draw:auto-grow-height", "true");
    if (middle)
        out.attr("draw:textarea-vertical-align", "middle");
    out.end();
}

// A null weight or style leaves that attribute out. With complexSizes the size is repeated for
// Asian and complex scripts so that text in those scripts gets the same size; the frame styles
// pass false, the span styles true.
void textProperties(XmlOut& out, const QString& size, const char* weight, const char* style,
                    const char* color, bool complexSizes)
{
    out.start("style:text-properties");
    out.attr("fo:font-size", size);
    if (weight)
        out.attr("fo:font-weight", weight);
    if (style)
        out.attr("fo:font-style", style);
    out.attr("fo:color", color);
    if (complexSizes) {
        out.attr("style:font-size-asian", size);
        out.attr("style:font-size-complex", size);
    }
    out.end();
}

void textStyle(XmlOut& out, const QString& name, const QString& size, const char* weight,
               const char* color)
{
    out.start("style:style");
    out.attr("style:name", name);
    out.attr("style:family", "text");
    textProperties(out, size, weight, nullptr, color, true);
    out.end();
}

// Opens a positioned frame and its text box; every call is paired with frameEnd. On the
// 25.4cm-wide page, a frame at x 1.5cm with width 22.4cm ends at 23.9cm, leaving 1.5cm on each
// side.
void frameStart(XmlOut& out, const char* style, const char* x, const char* y, const char* width,
                const char* height)
{
    out.start("draw:frame");
    out.attr("draw:style-name", style);
    out.attr("svg:x", x);
    out.attr("svg:y", y);
    out.attr("svg:width", width);
    out.attr("svg:height", height);
    out.start("draw:text-box");
}

void frameEnd(XmlOut& out)
{
    out.end(); // draw:text-box
    out.end(); // draw:frame
}

void span(XmlOut& out, const QString& style, const QString& text)
{
    out.start("text:span");
    out.attr("text:style-name", style);
    out.text(text);
    out.end();
}

// CenterPara is the centred paragraph style defined in content.xml's automatic styles.
void centredParagraph(XmlOut& out, const QString& spanStyle, const QString& text)
{
    out.start("text:p");
    out.attr("text:style-name", "CenterPara");
    span(out, spanStyle, text);
    out.end();
}

void slideFrames(XmlOut& out, const Slide& slide, int index)
{
    switch (slide.layout) {
    case Slide::TitleOnly: {
        frameStart(out, "CenterFrameStyle", "1.5cm", "0.8cm", "22.4cm", "12.7cm");
        centredParagraph(out, QStringLiteral("T1"), slide.title);
        // The subtitle is derived from the bullets; an empty result leaves out the second
        // paragraph.
        const QString subtitle = SlideRules::subtitleText(slide.bullets);
        if (!subtitle.isEmpty())
            centredParagraph(out, QStringLiteral("T2"), subtitle);
        frameEnd(out);
        break;
    }
    case Slide::ScriptureQuote:
        frameStart(out, "CenterFrameStyle", "1.5cm", "0.8cm", "22.4cm", "9.7cm");
        centredParagraph(out, QStringLiteral("VerseText%1").arg(index),
                         SlideRules::verseText(slide.bullets));
        frameEnd(out);
        frameStart(out, "CenterFrameStyle", "1.5cm", "10.8cm", "22.4cm", "2.7cm");
        // The slide's title goes under the verse, in the smaller T2 style.
        centredParagraph(out, QStringLiteral("T2"), slide.title);
        frameEnd(out);
        break;
    // Any other layout gets a title frame, then a bullet frame only when there are bullets.
    default:
        frameStart(out, "TitleStyle", "1.5cm", "0.8cm", "22.4cm", "3cm");
        out.start("text:p");
        span(out, QStringLiteral("T1"), slide.title);
        out.end();
        frameEnd(out);
        if (!slide.bullets.isEmpty()) {
            frameStart(out, "BulletStyle", "2cm", "4.1cm", "21.4cm", "9.5cm");
            // Each bullet is its own single-item list, and the line is trimmed so that surrounding
            // whitespace does not show on the slide.
            for (const QString& line : slide.bullets) {
                out.start("text:list");
                out.start("text:list-item");
                out.start("text:p");
                span(out, QStringLiteral("BulletText"), line.trimmed());
                out.end();
                out.end();
                out.end();
            }
            frameEnd(out);
        }
        break;
    }
}

} // namespace

// Example: index 3 with a picture whose suffix resolves to jpg gives "bg_3.jpg". The index is that
// of the first slide showing the picture, which keeps the names of different pictures apart.
QString pictureName(int index, const QString& backgroundPath, const QByteArray& format)
{
    return QStringLiteral("bg_%1.%2")
        .arg(index)
        .arg(SlidePicture::suffixFor(backgroundPath, format));
}

// Scale times 40 is truncated, then raised to at least 16: a scale of 0.5 gives 20, and a scale of
// 0.25 gives 10 and so 16.
int verseFontSize(const QString& verseText)
{
    return std::max(16, int(SlideRules::scriptureFontScale(verseText) * 40));
}

// pictureNames is read by position with value(), so a slide past the list's end counts as having
// no picture and gets a black page.
QString contentXml(const SlideList& slides, const QStringList& pictureNames)
{
    XmlOut out;
    out.documentRoot("office:document-content");

    out.start("office:automatic-styles");
    // Each graphicStyle call leaves its style open; the text properties and the end() that follow
    // complete the frame style.
    graphicStyle(out, "TitleStyle", true, false);
    textProperties(out, QStringLiteral("40pt"), "bold", nullptr, "#ffffff", false);
    out.end();
    graphicStyle(out, "BulletStyle", false, false);
    textProperties(out, QStringLiteral("28pt"), nullptr, nullptr, "#ffffff", false);
    out.end();
    // CenterFrameStyle has no text properties, so the centred frames take their text size and
    // colour only from their spans' styles.
    graphicStyle(out, "CenterFrameStyle", false, true);
    out.end();
    solidBlackPage(out, QStringLiteral("dp1"));
    out.start("style:style");
    out.attr("style:name", "CenterPara");
    out.attr("style:family", "paragraph");
    out.start("style:paragraph-properties");
    out.attr("fo:text-align", "center");
    out.end();
    out.end();
    // Presentation programs take the text of a frame neither from its frame
    // style nor from text styles in styles.xml (there are no character styles
    // on slides), so titles and bullets would come out small and black, on a
    // black page. The spans' styles are repeated here, where they are read.
    textStyle(out, QStringLiteral("T1"), QStringLiteral("40pt"), "bold", "#ffffff");
    textStyle(out, QStringLiteral("T2"), QStringLiteral("22pt"), nullptr, "#dcdcdc");
    textStyle(out, QStringLiteral("BulletText"), QStringLiteral("28pt"), nullptr, "#ffffff");
    // One page style per slide, dp_slide<i>. The fill image is named bg<i> after the slide's
    // index, not after the member, so slides sharing a picture each get their own fill image
    // pointing at the same file; stylesXml defines bg<i> by the same rule.
    for (int i = 0; i < slides.size(); ++i) {
        const QString picture = pictureNames.value(i);
        if (picture.isEmpty()) {
            solidBlackPage(out, QStringLiteral("dp_slide%1").arg(i));
        } else {
            out.start("style:style");
            out.attr("style:name", QStringLiteral("dp_slide%1").arg(i));
            out.attr("style:family", "drawing-page");
            out.start("style:drawing-page-properties");
            out.attr("draw:fill", "bitmap");
            out.attr("draw:fill-image-name", QStringLiteral("bg%1").arg(i));
            out.attr("style:repeat", "stretch");
            out.end();
            out.end();
        }
        // Verse sizes depend on each verse's text, so every scripture slide gets its own
        // VerseText<i> style rather than a shared one.
        if (slides.at(i).layout == Slide::ScriptureQuote) {
            const QString size = QStringLiteral("%1pt").arg(
                verseFontSize(SlideRules::verseText(slides.at(i).bullets)));
            out.start("style:style");
            out.attr("style:name", QStringLiteral("VerseText%1").arg(i));
            out.attr("style:family", "text");
            textProperties(out, size, nullptr, "italic", "#ffffff", false);
            out.end();
        }
    }
    out.end(); // office:automatic-styles

    out.start("office:body");
    out.start("office:presentation");
    for (int i = 0; i < slides.size(); ++i) {
        out.start("draw:page");
        // Page names count from 1 while style indices count from 0, so the third slide is Slide3
        // with style dp_slide2.
        out.attr("draw:name", QStringLiteral("Slide%1").arg(i + 1));
        out.attr("draw:style-name", QStringLiteral("dp_slide%1").arg(i));
        // Default is the master page written by stylesXml.
        out.attr("draw:master-page-name", "Default");
        out.attr("presentation:presentation-page-layout-name", "AL1T0");
        slideFrames(out, slides.at(i), i);
        out.end();
    }
    out.end(); // office:presentation
    out.end(); // office:body
    out.end(); // office:document-content
    return out.finish();
}

// Writes the fill images, the shared T1 and T2 styles, the page layout and the master page. It
// must be given the same pictureNames as contentXml, since each bg<i> here answers a fill-image
// name there.
QString stylesXml(const SlideList& slides, const QStringList& pictureNames)
{
    XmlOut out;
    out.documentRoot("office:document-styles");

    out.start("office:styles");
    for (int i = 0; i < slides.size(); ++i) {
        const QString picture = pictureNames.value(i);
        if (picture.isEmpty())
            continue;
        out.start("draw:fill-image");
        out.attr("draw:name", QStringLiteral("bg%1").arg(i));
        // The link points into the package's Pictures folder, where buildEntries stores the member
        // under this same name.
        out.attr("xlink:href", QStringLiteral("Pictures/") + picture);
        out.attr("xlink:type", "simple");
        out.attr("xlink:show", "embed");
        out.attr("xlink:actuate", "onLoad");
        out.end();
    }
    textStyle(out, QStringLiteral("T1"), QStringLiteral("40pt"), "bold", "#ffffff");
    textStyle(out, QStringLiteral("T2"), QStringLiteral("22pt"), nullptr, "#dcdcdc");
    out.end(); // office:styles

    out.start("office:automatic-styles");
    out.start("style:page-layout");
    out.attr("style:name", "PM0");
    out.start("style:page-layout-properties");
    out.attr("fo:margin-top", "0cm");
    out.attr("fo:margin-bottom", "0cm");
    out.attr("fo:margin-left", "0cm");
    out.attr("fo:margin-right", "0cm");
    // 25.4 by 14.29cm is a width-to-height ratio of about 16:9, with zero margins so that
    // backgrounds fill the page.
    out.attr("fo:page-width", "25.4cm");
    out.attr("fo:page-height", "14.29cm");
    out.attr("style:print-orientation", "landscape");
    out.end();
    out.end();
    solidBlackPage(out, QStringLiteral("dp1"));
    out.end(); // office:automatic-styles

    // After the automatic styles, as the schema orders them: a reader that
    // meets the master page first does not find its page layout, and the
    // slides lose their page size.
    out.start("office:master-styles");
    out.start("style:master-page");
    out.attr("style:name", "Default");
    out.attr("style:page-layout-name", "PM0");
    // dp1 is the black page style defined in this file's automatic styles above.
    out.attr("draw:style-name", "dp1");
    out.end();
    out.end();

    out.end(); // office:document-styles
    return out.finish();
}

// mediaTypes runs parallel to pictureNames; value() yields an empty type wherever the list is
// shorter, including the default empty list.
QString manifestXml(const QStringList& pictureNames, const QStringList& mediaTypes)
{
    XmlOut out;
    // There is no documentRoot here, because the manifest uses only its own namespace, which is
    // declared on its root.
    out.start("manifest:manifest");
    out.attr("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    out.attr("manifest:version", "1.3");
    const auto entry = [&out](const QString& path, const QString& type, bool version) {
        out.start("manifest:file-entry");
        out.attr("manifest:full-path", path);
        out.attr("manifest:media-type", type);
        if (version)
            out.attr("manifest:version", "1.3");
        out.end();
    };
    // The root entry carries the same media type as the mimetype member, plus the package version.
    entry(QStringLiteral("/"), QString::fromLatin1(kMimeType), true);
    entry(QStringLiteral("content.xml"), QStringLiteral("text/xml"), false);
    entry(QStringLiteral("styles.xml"), QStringLiteral("text/xml"), false);
    // One entry per member, however many slides show it.
    QSet<QString> listed;
    for (int i = 0; i < pictureNames.size(); ++i) {
        const QString& picture = pictureNames.at(i);
        // Shared pictures repeat their name in the per-slide list, so the set keeps out a second
        // entry; empty names belong to slides without a picture.
        if (picture.isEmpty() || listed.contains(picture))
            continue;
        listed.insert(picture);
        // Without the formats, the name's suffix tells (any letter case).
        QString type = mediaTypes.value(i);
        // Example: "bg_4.JPG" given with no type does not end in .png, so it is listed as jpeg.
        if (type.isEmpty())
            type = SlidePicture::mediaType(
                picture.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? QByteArray("png")
                                                                             : QByteArray("jpeg"));
        entry(QStringLiteral("Pictures/") + picture, type, false);
    }
    out.end();
    return out.finish();
}

// The limit shown is ZipArchive::sizeCap() formatted by StoreBudget::sizeText, so the message
// follows whatever cap the archive uses.
QString picturesTooLargeText()
{
    return QStringLiteral("The slides' background pictures take more than %1 together.")
        .arg(StoreBudget::sizeText(ZipArchive::sizeCap()));
}

bool buildEntries(const SlideList& slides, QList<ZipArchive::Entry>& entries,
                  QStringList* pictureNamesOut, QString* error)
{
    // The pictures first: only a background that checks out as a picture and
    // whose bytes were read gets a name, and the XML below is made from those
    // names alone. Anything else (a settings file named as a background, a
    // huge file) is left out as if it were missing. A picture shared by many
    // slides is one member, read once, named after the first slide showing
    // it; every slide's fill image names that member.
    struct Packed {
        QString name;
        QString mediaType;
    };
    QHash<QString, Packed> packed; // by the file's path
    QSet<QString> refused; // paths that are no picture
    // pictureNames and mediaTypes get exactly one entry per slide, in slide order, whichever
    // branch the slide takes; pictures gets one entry per distinct member.
    QStringList pictureNames;
    QStringList mediaTypes;
    QList<ZipArchive::Entry> pictures;
    // Bytes of all pictures accepted so far, checked against ZipArchive::sizeCap().
    qint64 total = 0;
    // Example: if slides 0 and 2 share a readable picture and slide 1 has none, the names become
    // bg_0.<suffix>, empty, bg_0.<suffix>, and pictures holds a single member.
    for (int i = 0; i < slides.size(); ++i) {
        const QString path = SermonPictures::resolve(slides.at(i).background);
        // A path refused earlier is neither checked nor read again; the slide just gets empty
        // entries.
        if (path.isEmpty() || refused.contains(path)) {
            pictureNames.append(QString());
            mediaTypes.append(QString());
            continue;
        }
        const auto known = packed.constFind(path);
        if (known != packed.constEnd()) {
            pictureNames.append(known->name);
            mediaTypes.append(known->mediaType);
            continue;
        }
        const SlidePicture::Check picture = SlidePicture::check(path);
        QByteArray bytes;
        if (picture.ok) {
            // Measured before anything is read: pictures past the package's
            // size together are refused, not read into memory.
            const qint64 size = QFileInfo(path).size();
            // Returning here fails the whole build; a picture over the cap is not merely skipped.
            if (total + size > ZipArchive::sizeCap()) {
                setError(error, picturesTooLargeText());
                return false;
            }
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.read(SlidePicture::kMaxBytes + 1);
            // A read error or an oversized file leaves bytes empty, which refuses the path below.
            if (file.error() != QFileDevice::NoError || bytes.size() > SlidePicture::kMaxBytes)
                bytes.clear();
            // Checked again with the bytes actually read, which need not equal the size measured
            // beforehand.
            if (total + bytes.size() > ZipArchive::sizeCap()) {
                setError(error, picturesTooLargeText());
                return false;
            }
        }
        // Empty bytes result from a failed check, an open or read failure, or an oversized or
        // empty file. The path is remembered so that later slides showing it go straight to empty
        // entries.
        if (bytes.isEmpty()) {
            refused.insert(path);
            pictureNames.append(QString());
            mediaTypes.append(QString());
            continue;
        }
        total += bytes.size();
        // The name uses this slide's index, the first slide to show the picture; later slides
        // reuse the name through packed.
        const Packed member{pictureName(i, path, picture.format),
                            SlidePicture::mediaType(picture.format)};
        packed.insert(path, member);
        pictureNames.append(member.name);
        mediaTypes.append(member.mediaType);
        // The true flag matches the mimetype member's: pictures are stored, while the XML members
        // are deflated.
        pictures.append({QStringLiteral("Pictures/") + member.name, bytes, true});
    }

    // The XML is generated only after every slide has its name, so content, styles and manifest
    // all see the same final list.
    const QList<ZipArchive::Entry> required = {
        {QStringLiteral("mimetype"), QByteArray(kMimeType), true},
        {QStringLiteral("content.xml"), contentXml(slides, pictureNames).toUtf8(), false},
        {QStringLiteral("styles.xml"), stylesXml(slides, pictureNames).toUtf8(), false},
        {QStringLiteral("META-INF/manifest.xml"), manifestXml(pictureNames, mediaTypes).toUtf8(),
         false},
    };
    for (const ZipArchive::Entry& member : required) {
        // An empty member means its text could not be produced, and the build fails rather than
        // package it.
        if (member.data.isEmpty()) {
            setError(error, QStringLiteral("The member %1 could not be made.").arg(member.name));
            return false;
        }
    }
    // mimetype stays the first member, followed by the XML members, then the pictures in the order
    // the slides first showed them.
    entries = required + pictures;
    // The list is handed out only on success; on failure both entries and the caller's list are
    // left as they were.
    if (pictureNamesOut)
        *pictureNamesOut = pictureNames;
    return true;
}

// The members are built in memory first, so a failure in buildEntries returns before the file at
// path is touched.
bool write(const QString& path, const SlideList& slides, QString* error)
{
    QList<ZipArchive::Entry> entries;
    if (!buildEntries(slides, entries, nullptr, error))
        return false;
    return ZipArchive::write(path, entries, error);
}

} // namespace OdpPresentation
