#include "slidesidefile.h"

#include "sermon/sermonfile.h"
#include "core/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SlideSideFile {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

Slide slideFrom(const QJsonObject& object)
{
    Slide slide;
    slide.layout = layoutFromName(object.value(QLatin1String("layout")).toString());
    slide.title = object.value(QLatin1String("title")).toString();
    slide.background = object.value(QLatin1String("background")).toString();
    const QJsonArray lines = object.value(QLatin1String("bullets")).toArray();
    slide.bullets.reserve(lines.size());
    for (const QJsonValue& line : lines)
        slide.bullets.append(line.toString());
    return slide;
}

} // namespace

QString pathBeside(const QString& sermonPath) { return SermonFile::slidesSidecarPath(sermonPath); }

QString layoutName(int layout)
{
    switch (layout) {
    case Slide::TitleOnly:
        return QStringLiteral("title");
    case Slide::ScriptureQuote:
        return QStringLiteral("scripture");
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
    for (const Slide& slide : slides) {
        QJsonObject object;
        object.insert(QStringLiteral("layout"), layoutName(slide.layout));
        object.insert(QStringLiteral("title"), slide.title);
        object.insert(QStringLiteral("bullets"), QJsonArray::fromStringList(slide.bullets));
        object.insert(QStringLiteral("background"), slide.background);
        array.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("slides"), array);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

Parsed parse(const QString& text)
{
    Parsed parsed;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue slides = document.object().value(QLatin1String("slides"));
    parsed.wellFormed = document.isObject() && slides.isArray();
    const QJsonArray array = slides.toArray();
    parsed.slides.reserve(array.size());
    for (const QJsonValue& element : array)
        parsed.slides.append(slideFrom(element.toObject()));
    return parsed;
}

bool hasContent(const SlideList& slides)
{
    if (slides.size() != 1)
        return slides.size() > 1;
    const Slide& only = slides.first();
    return only.title != QLatin1String("New Slide") || !only.bullets.isEmpty()
        || !only.background.isEmpty();
}

ReadResult read(const QString& sidePath)
{
    ReadResult result;
    const QFileInfo info(sidePath);
    if (!info.exists() && !info.isSymLink())
        return result;
    QFile file(sidePath);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        result.status = ReadResult::Unreadable;
        result.error = info.isFile() ? file.errorString() : QStringLiteral("It is not a file.");
        return result;
    }
    result.text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadResult::Unreadable;
        result.error = file.errorString();
        return result;
    }
    Parsed parsed = parse(result.text);
    if (!parsed.wellFormed) {
        result.status = ReadResult::Unreadable;
        result.error = QStringLiteral("It holds no list of slides.");
        return result;
    }
    result.status = ReadResult::Read;
    result.slides = parsed.slides;
    return result;
}

bool write(const QString& sidePath, const QString& text, QString* error)
{
    return WholeFile::write(sidePath, text.toUtf8(), error);
}

bool remove(const QString& sidePath, QString* error)
{
    const QFileInfo info(sidePath);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir()) {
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

} // namespace SlideSideFile
