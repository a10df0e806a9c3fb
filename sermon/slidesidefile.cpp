/*
 * Reads, writes and sizes a sermon's slide deck, kept as compact JSON beside the sermon. parse,
 * and read through it, test the byte size, the slide count and every title and line against the
 * budget before any slide is built. save applies the same limits, overLimits and then the byte
 * count, before it writes. save combines hasContent, read, remove, WholeFile and
 * setAsideCorruptFile to decide whether to remove the old file, keep it, or replace it. deckBytes
 * adds up per-slide sizes so a caller can size a deck without serializing all of it.
 */
#include "slidesidefile.h"

#include "core/corruptfiles.h"
#include "core/errortext.h"
#include "core/storebudget.h"
#include "core/wholefile.h"
#include "sermon/sermonfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace SlideSideFile {

namespace {

Slide slideFrom(const QJsonObject& object)
{
    Slide slide;
    // A missing or wrongly typed value becomes an empty string or an empty array, and a line that
    // is not a string becomes an empty line. Any object therefore yields a slide.
    slide.layout = layoutFromName(object.value(QLatin1String("layout")).toString());
    slide.title = object.value(QLatin1String("title")).toString();
    slide.background = object.value(QLatin1String("background")).toString();
    const QJsonArray lines = object.value(QLatin1String("bullets")).toArray();
    slide.bullets.reserve(lines.size());
    for (const QJsonValue& line : lines)
        slide.bullets.append(line.toString());
    return slide;
}

const QString kNoDeck = QStringLiteral("It holds no list of slides.");
// The size text is built once, from the same limit the size checks use.
const QString kTooLarge =
    QStringLiteral("It is larger than %1.").arg(StoreBudget::sizeText(kMaxFileBytes));
const QString kTooManySlides = QStringLiteral("It holds more than 5,000 slides.");
const QString kTextTooLong = QStringLiteral("A slide's text is longer than allowed.");

// This runs on the raw JSON before any Slide is made and measures the same values slideFrom would
// take. A title or line of the wrong type counts as empty, so it passes.
bool textOverBudget(const QJsonObject& object)
{
    if (object.value(QLatin1String("title")).toString().size() > kMaxTitleChars)
        return true;
    const QJsonArray lines = object.value(QLatin1String("bullets")).toArray();
    for (const QJsonValue& line : lines) {
        if (line.toString().size() > kMaxLineChars)
            return true;
    }
    return false;
}

// '{"slides":[' and ']}' around the slides.
constexpr qint64 kFrameBytes = 13;

QJsonObject slideObject(const Slide& slide)
{
    // slideBytes and serialize both build from this object, so a slide's counted size matches its
    // text inside the deck.
    QJsonObject object;
    object.insert(QStringLiteral("layout"), layoutName(slide.layout));
    object.insert(QStringLiteral("title"), slide.title);
    object.insert(QStringLiteral("bullets"), QJsonArray::fromStringList(slide.bullets));
    object.insert(QStringLiteral("background"), slide.background);
    return object;
}

// The limits the reader checks on the parsed deck, without its size.
QString overLimits(const SlideList& slides)
{
    // The count is tested first, so a deck with too many slides is refused without walking its
    // text.
    if (slides.size() > kMaxSlides)
        return kTooManySlides;
    for (const Slide& slide : slides) {
        if (slide.title.size() > kMaxTitleChars)
            return kTextTooLong;
        for (const QString& line : slide.bullets) {
            if (line.size() > kMaxLineChars)
                return kTextTooLong;
        }
    }
    return {};
}

} // namespace

QString tooLargeReason()
{
    return QStringLiteral("The slides would pass %1, the most one slide file holds. Remove "
                          "slides or shorten their text.")
        .arg(StoreBudget::sizeText(kMaxFileBytes));
}

QString overBudget(const SlideList& slides)
{
    const QString limits = overLimits(slides);
    if (!limits.isEmpty())
        return limits;
    // The byte size is computed only after the count and text limits pass, because it serializes
    // every slide.
    return deckBytes(slides) > kMaxFileBytes ? tooLargeReason() : QString();
}

qint64 slideBytes(const Slide& slide)
{
    // One slide written as its own compact document has the same bytes it takes inside the array.
    return QJsonDocument(slideObject(slide)).toJson(QJsonDocument::Compact).size();
}

qint64 deckBytes(qint64 slidesBytes, qint64 count)
{
    // Two slides of 100 and 150 bytes give 13 + 250 + 1 comma = 264. No slides give 13, which is
    // the text of an empty "slides" array.
    return kFrameBytes + slidesBytes + std::max<qint64>(0, count - 1);
}

qint64 deckBytes(const SlideList& slides)
{
    qint64 sum = 0;
    for (const Slide& slide : slides)
        sum += slideBytes(slide);
    return deckBytes(sum, slides.size());
}

QString pathBeside(const QString& sermonPath) { return SermonFile::slidesSidecarPath(sermonPath); }

QString layoutName(int layout)
{
    switch (layout) {
    case Slide::TitleOnly:
        return QStringLiteral("title");
    case Slide::ScriptureQuote:
        return QStringLiteral("scripture");
    // An unknown layout value is written as "bullets", and layoutFromName reads that back as a
    // bullet list.
    default:
        return QStringLiteral("bullets");
    }
}

int layoutFromName(const QString& name)
{
    if (name == QLatin1String("title"))
        return Slide::TitleOnly;
    if (name == QLatin1String("scripture"))
        return Slide::ScriptureQuote;
    return Slide::BulletList;
}

QString serialize(const SlideList& slides)
{
    QJsonArray array;
    for (const Slide& slide : slides)
        array.append(slideObject(slide));
    QJsonObject root;
    root.insert(QStringLiteral("slides"), array);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

Parsed parse(const QString& text)
{
    Parsed parsed;
    // Every UTF-16 unit takes at least one byte: the cheap test first.
    if (text.size() > kMaxFileBytes || text.toUtf8().size() > kMaxFileBytes) {
        parsed.error = kTooLarge;
        return parsed;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue slides = document.object().value(QLatin1String("slides"));
    // Invalid JSON, a top-level array, and an object without a "slides" array all give kNoDeck.
    if (!document.isObject() || !slides.isArray()) {
        parsed.error = kNoDeck;
        return parsed;
    }
    const QJsonArray array = slides.toArray();
    // Checked before any slide is made, so a hostile deck costs no more than
    // its parse.
    if (array.size() > kMaxSlides) {
        parsed.error = kTooManySlides;
        return parsed;
    }
    // Every element is checked before any is converted, so a failing deck builds no slides at all.
    // An element that is not an object is checked as an empty object and passes.
    for (const QJsonValue& element : array) {
        if (textOverBudget(element.toObject())) {
            parsed.error = kTextTooLong;
            return parsed;
        }
    }
    parsed.slides.reserve(array.size());
    for (const QJsonValue& element : array)
        parsed.slides.append(slideFrom(element.toObject()));
    parsed.wellFormed = true;
    return parsed;
}

bool hasContent(const SlideList& slides)
{
    // Two or more slides always count as content, even when every one is blank. No slides count as
    // none.
    if (slides.size() != 1)
        return slides.size() > 1;
    const Slide& only = slides.first();
    // The layout is not compared, so a lone blank "New Slide" of any layout counts as empty.
    return only.title != QLatin1String("New Slide") || !only.bullets.isEmpty()
        || !only.background.isEmpty();
}

ReadResult read(const QString& sidePath)
{
    ReadResult result;
    const QFileInfo info(sidePath);
    // A dangling link holds nothing to read, as no file does; a write there
    // is refused all the same (WholeFile).
    if (!info.exists())
        return result;
    QFile file(sidePath);
    // A folder or anything else that is not a regular file is Unreadable, not Missing, so save
    // never removes it.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        result.status = ReadResult::Unreadable;
        result.error = info.isFile() ? file.errorString() : QStringLiteral("It is not a file.");
        return result;
    }
    // The size first, and never more than the budget read: the file may be
    // huge, or grow while it is read.
    if (info.size() > kMaxFileBytes) {
        result.status = ReadResult::Unreadable;
        result.error = kTooLarge;
        return result;
    }
    // Reading one byte past the limit shows whether the file grew after the size test. Getting
    // kMaxFileBytes + 1 bytes means it is over budget.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadResult::Unreadable;
        result.error = file.errorString();
        return result;
    }
    if (bytes.size() > kMaxFileBytes) {
        result.status = ReadResult::Unreadable;
        result.error = kTooLarge;
        return result;
    }
    // The text is kept even when parsing fails, so the caller still has what an unreadable file
    // held.
    result.text = QString::fromUtf8(bytes);
    Parsed parsed = parse(result.text);
    if (!parsed.wellFormed) {
        result.status = ReadResult::Unreadable;
        result.error = parsed.error;
        return result;
    }
    result.status = ReadResult::Read;
    result.slides = parsed.slides;
    return result;
}

bool write(const QString& sidePath, const QString& text, QString* error)
{
    // Nothing is written that read() would refuse.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > kMaxFileBytes) {
        setError(error, tooLargeReason());
        return false;
    }
    return WholeFile::write(sidePath, bytes, error);
}

bool remove(const QString& sidePath, QString* error)
{
    const QFileInfo info(sidePath);
    // A dangling link fails exists(), but isSymLink() still sees it, so the link is removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder is removed as a link. Only a real folder is refused.
    if (info.isDir() && !info.isSymLink()) {
        setError(error, QStringLiteral("A folder stands in its place."));
        return false;
    }
    QFile file(sidePath);
    if (!file.remove()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

SaveResult save(const QString& sidePath, const SlideList& slides, bool knownUnreadable)
{
    SaveResult result;
    const bool content = hasContent(slides);
    // A link is only a pointer: removing it loses nothing, whatever it
    // names, and what it names is never touched.
    if (!content && QFileInfo(sidePath).isSymLink()) {
        result.ok = remove(sidePath, &result.error);
        return result;
    }
    // knownUnreadable spares a second read when the open already found the file unreadable.
    // Otherwise the file is read now, and a missing file counts as readable.
    const bool unreadable = knownUnreadable || read(sidePath).status == ReadResult::Unreadable;
    if (!content) {
        if (unreadable) {
            // Nothing to write, and the old file is nobody's to delete.
            result.ok = true;
            return result;
        }
        // A readable old file is removed here. When there is no file at all, remove returns true.
        result.ok = remove(sidePath, &result.error);
        return result;
    }
    // A deck the reader would refuse is not written, and the old file is
    // left as it is.
    result.error = overLimits(slides);
    if (!result.error.isEmpty())
        return result;
    const QByteArray bytes = serialize(slides).toUtf8();
    if (bytes.size() > kMaxFileBytes) {
        result.error = tooLargeReason();
        return result;
    }
    // A link is refused before anything is copied: the copy would only
    // duplicate what the link names.
    result.error = WholeFile::refusal(sidePath);
    if (!result.error.isEmpty())
        return result;
    // Only an unreadable old file is copied aside, and keptCopy is set to where the copy went.
    if (unreadable && !setAsideCorruptFile(sidePath, &result.keptCopy)) {
        result.error = QStringLiteral("The unreadable slide file could not be copied aside "
                                      "before it was replaced.");
        return result;
    }
    // On failure WholeFile::write fills result.error, and ok and written stay false.
    if (!WholeFile::write(sidePath, bytes, &result.error))
        return result;
    result.ok = true;
    result.written = true;
    return result;
}

} // namespace SlideSideFile
