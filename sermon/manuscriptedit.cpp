#include "manuscriptedit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include "core/htmlmeasure.h"
#include "core/prompts.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonpictures.h"

namespace {

// A refusal must still be an answer: on a null result the document reads
// local files itself, and an image that fails to decode is loaded by its name
// as a file path. A blank pixel and empty bytes end both.
QVariant refused(int type)
{
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}

QString tooLargeText()
{
    return QStringLiteral("The text is too large for one sermon manuscript.");
}

} // namespace

ManuscriptEdit::ManuscriptEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
}

QString ManuscriptEdit::allowedImagePath(const QUrl& name)
{
    QString path;
    if (name.isLocalFile())
        path = name.toLocalFile();
    else if (name.scheme().compare(QLatin1String("qly"), Qt::CaseInsensitive) == 0)
        // A picture kept in the data folder, wherever that is here.
        path = SermonPictures::resolve(name.toString());
    else if (name.scheme().isEmpty() && QDir::isAbsolutePath(name.path()))
        path = name.path();
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // isFile() follows links and is false for devices, pipes and folders.
    if (!info.isFile() || info.size() > kMaxImageBytes)
        return QString();
    return info.absoluteFilePath();
}

QVariant ManuscriptEdit::loadResource(int type, const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return QTextEdit::loadResource(type, name);

    if (type == QTextDocument::ImageResource) {
        const QString path = allowedImagePath(name);
        if (!path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                // Read at most the cap, whatever the file grew to meanwhile.
                const QByteArray bytes = file.read(kMaxImageBytes + 1);
                QImage image;
                if (bytes.size() <= kMaxImageBytes && image.loadFromData(bytes))
                    return image;
            }
        }
    }
    return refused(type);
}

bool ManuscriptEdit::fits(const QString& text, bool isHtml, bool replacesAll) const
{
    SermonFile::ManuscriptSize size = SermonFile::measureManuscript(text, isHtml);
    if (!replacesAll) {
        // The manuscript already there, counted as its HTML export would
        // count it: a block and one element per formatted run.
        const QTextDocument* doc = document();
        size.chars += doc->characterCount();
        for (QTextBlock block = doc->begin();
             block.isValid() && size.elements <= SermonFile::kMaxManuscriptElements;
             block = block.next()) {
            size.elements += 1;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                ++size.elements;
        }
    }
    return SermonFile::budgetRefusal(size).isEmpty();
}

bool ManuscriptEdit::pasteFits(const QMimeData* source) const
{
    const bool asHtml = source->hasHtml() && acceptRichText();
    if (!asHtml && !source->hasText())
        return true;
    return fits(asHtml ? source->html() : source->text(), asHtml);
}

void ManuscriptEdit::warnTooLarge()
{
    Prompts::warning(this, QStringLiteral("Text Too Large"), tooLargeText());
}

void ManuscriptEdit::adoptPictures(int from, int to)
{
    struct Picture {
        int position;
        QTextImageFormat format;
    };
    QList<Picture> outside;
    QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() < from || fragment.position() >= to
                || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl url(format.name());
            if (url.scheme().compare(QLatin1String("qly"), Qt::CaseInsensitive) == 0)
                continue;
            const QString path = allowedImagePath(url);
            if (path.isEmpty() || SermonPictures::travels(path))
                continue;
            // One image character per fragment position.
            for (int i = 0; i < fragment.length(); ++i)
                outside.append({fragment.position() + i, format});
        }
    }
    if (outside.isEmpty())
        return;
    QHash<QString, SermonPictures::Adopted> adopted; // by the name as written
    QString failure;
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    for (const Picture& picture : outside) {
        const QString name = picture.format.name();
        auto found = adopted.find(name);
        if (found == adopted.end())
            found = adopted.insert(name, SermonPictures::adopt(allowedImagePath(QUrl(name)),
                                                                SermonPictures::Use::Manuscript));
        if (!found->ok) {
            if (failure.isEmpty())
                failure = QStringLiteral("\"%1\" could not be copied into your data folder: %2")
                              .arg(QFileInfo(allowedImagePath(QUrl(name))).fileName(),
                                   found->error);
            continue;
        }
        QTextImageFormat renamed = picture.format;
        renamed.setName(found->stored);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(renamed);
    }
    cursor.endEditBlock();
    if (!failure.isEmpty())
        Prompts::warning(this, QStringLiteral("Picture Not Copied"), failure);
}

void ManuscriptEdit::insertFromMimeData(const QMimeData* source)
{
    // Pictures from outside the data folder are copied where they travel
    // with the sermon once they are in.
    // A refused paste leaves the selection, and the pictures in it, alone.
    const int from = textCursor().selectionStart();
    const int revision = document()->revision();
    insertWithinBudget(source);
    if (document()->revision() != revision)
        adoptPictures(from, textCursor().position());
}

void ManuscriptEdit::insertWithinBudget(const QMimeData* source)
{
    if (!source)
        return;
    if (!pasteFits(source)) {
        Prompts::warning(this, QStringLiteral("Paste Too Large"), tooLargeText());
        return;
    }
    const QChar verticalTab(0x000B);
    const QChar lineSeparator(0x2028);
    const bool asHtml = source->hasHtml() && acceptRichText();
    // What the measure read is what goes in: the HTML without what Qt shows
    // nothing of yet nests (pasteFits measured it so).
    const QString html = asHtml ? HtmlMeasure::shown(source->html()) : QString();
    if (asHtml ? html.contains(verticalTab) || html != source->html()
               : source->text().contains(verticalTab)) {
        QMimeData copy;
        // In HTML a line separator is white space like any other.
        if (asHtml)
            copy.setHtml(QString(html).replace(verticalTab, QLatin1String("<br/>")));
        else
            copy.setText(source->text().replace(verticalTab, lineSeparator));
        QTextEdit::insertFromMimeData(&copy);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}
