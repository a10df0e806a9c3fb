#include "manuscriptedit.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>

#include <algorithm>
#include <memory>

#include "core/dataurl.h"
#include "core/htmlmeasure.h"
#include "core/pictureplaceholder.h"
#include "core/prompts.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonpictures.h"

namespace {

// A refusal must still be an answer: on a null result the document reads
// local files itself, and an image that fails to decode is loaded by its name
// as a file path. The placeholder and empty bytes end both.
QByteArray refusedBytes() { return QByteArray(); }

QString tooLargeText(const QString& reason)
{
    return QStringLiteral("The text is too large for one sermon manuscript.\n\n%1").arg(reason);
}

QString packageKey(const QString& address) { return QUrl(address).toString(); }

// A copy from the manuscript: the editor's own formats, made when they are
// asked for, and the mark that says the program made it.
class OwnCopy : public QMimeData
{
public:
    explicit OwnCopy(QMimeData* made)
        : m_made(made)
    {
    }

    QStringList formats() const override
    {
        return m_made->formats() << ManuscriptEdit::ownCopyFormat();
    }

    bool hasFormat(const QString& format) const override
    {
        return format == ManuscriptEdit::ownCopyFormat() || m_made->hasFormat(format);
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (format == ManuscriptEdit::ownCopyFormat())
            return QByteArray("1");
        return m_made->data(format);
    }

private:
    std::unique_ptr<QMimeData> m_made;
};

} // namespace

ManuscriptEdit::ManuscriptEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
    setExactCount(SermonFile::measureDocument(*document(), SermonData()));
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int, int added) { raiseEstimate(added); });
}

void ManuscriptEdit::setExactCount(const SermonFile::DocumentSize& size)
{
    m_estimatedChars = size.html.chars;
    m_estimatedElements = size.html.elements;
    m_countIsExact = true;
}

void ManuscriptEdit::raiseEstimate(int added)
{
    // A format change reports its length as added: counted as text, since
    // Undo may bring back cells, paragraphs and runs on every character.
    m_estimatedChars += added;
    m_estimatedElements += qint64(4) * added + 2;
    m_countIsExact = false;
}

namespace {

// The text a key types, as far as the budget is concerned: Enter a
// paragraph, Shift+Enter a line break, a printable key its text; empty for
// a key that types nothing (moves, deletes, shortcuts).
QString typedText(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return QString();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QStringLiteral("\n");
    const QString text = event->text();
    if (text.isEmpty())
        return QString();
    for (const QChar c : text)
        if (!c.isPrint() && c != QLatin1Char('\t'))
            return QString();
    return text;
}

} // namespace

bool ManuscriptEdit::typingNearBudget(qint64 chars)
{
    const auto near = [this, chars] {
        return m_estimatedChars + chars > SermonFile::kMaxManuscriptChars - kExactMargin
            || m_estimatedElements + 4 * chars + 2
            > SermonFile::kMaxManuscriptElements - kExactMargin;
    };
    if (!near() || m_countIsExact)
        return near();
    // The estimate only grows: near the budget it is counted again, and
    // typing goes on unmeasured when the text is in fact far from it.
    const SermonData fields = m_fields ? m_fields() : SermonData();
    setExactCount(SermonFile::measureDocument(*document(), fields));
    return near();
}

void ManuscriptEdit::typeMeasured(const std::function<void()>& type)
{
    measuredEdit(type, [this](const QString& reason) { warnTooLarge(reason); });
}

void ManuscriptEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = isReadOnly() ? QString() : typedText(event);
    if (typed.isEmpty() || !typingNearBudget(typed.size())) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    typeMeasured([this, event] { QTextEdit::keyPressEvent(event); });
}

void ManuscriptEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString typed = isReadOnly() ? QString() : event->commitString();
    if (typed.isEmpty() || !typingNearBudget(typed.size())) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    typeMeasured([this, event] { QTextEdit::inputMethodEvent(event); });
}

QMimeData* ManuscriptEdit::createMimeDataFromSelection() const
{
    QMimeData* made = QTextEdit::createMimeDataFromSelection();
    return made ? new OwnCopy(made) : nullptr;
}

QString ManuscriptEdit::localPicturePath(const QUrl& name)
{
    if (name.isLocalFile())
        return name.toLocalFile();
    if (name.scheme().isEmpty() && QDir::isAbsolutePath(name.path()))
        return name.path();
    return QString();
}

QString ManuscriptEdit::allowedImagePath(const QUrl& name)
{
    QString path;
    if (name.scheme().compare(QLatin1String("qly"), Qt::CaseInsensitive) == 0)
        // A picture kept in the data folder, wherever that is here.
        path = SermonPictures::resolve(name.toString());
    else
        path = localPicturePath(name);
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // isFile() follows links and is false for devices, pipes and folders.
    if (!info.isFile() || info.size() > kMaxImageBytes || !SermonPictures::inDataFolder(path))
        return QString();
    return info.absoluteFilePath();
}

void ManuscriptEdit::setPackagePictures(const QHash<QString, QByteArray>& pictures,
                                        const QStringList& unread)
{
    m_packagePictures.clear();
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        m_packagePictures.insert(packageKey(it.key()), it.value());
    m_unreadPackagePictures.clear();
    for (const QString& name : unread)
        m_unreadPackagePictures.insert(packageKey(name));
}

void ManuscriptEdit::loadPictures()
{
    for (const QString& name : SermonFile::pictureNames(*document()))
        document()->resource(QTextDocument::ImageResource, QUrl(name));
}

QImage ManuscriptEdit::placeholder(const QUrl& name) const
{
    return PicturePlaceholder::image(name.toString(), m_pictureTheme);
}

QVariant ManuscriptEdit::loadResource(int type, const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("qrc"))
        return QTextEdit::loadResource(type, name);
    if (type != QTextDocument::ImageResource)
        return scheme == QLatin1String("data") ? QTextEdit::loadResource(type, name)
                                               : refusedBytes();

    // What was held for this address before speaks for an earlier text.
    HeldPictures* held = HeldPictures::of(document());
    held->release(name.toString());
    HeldPictures::Held from;
    if (scheme == QLatin1String("data")) {
        // Past the size a picture file may have, the address is not
        // decoded at all: the placeholder stands in.
        const QByteArray bytes = DataUrl::bytes(name, kMaxImageBytes);
        from.from = HeldPictures::Held::From::Address;
        return bytes.isEmpty() ? QVariant(placeholder(name)) : picture(name, bytes, from);
    }
    const QString path = allowedImagePath(name);
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Read at most the cap, whatever the file grew to meanwhile.
            const QByteArray bytes = file.read(kMaxImageBytes + 1);
            from.from = HeldPictures::Held::From::DataFolderFile;
            from.path = path;
            return picture(name, bytes, from);
        }
    }
    // Not in the data folder here: the copy the sermon's package carries.
    const auto packed = m_packagePictures.constFind(name.toString());
    from.from = HeldPictures::Held::From::PackageMember;
    if (packed != m_packagePictures.cend())
        return picture(name, *packed, from);
    if (m_unreadPackagePictures.contains(name.toString())) {
        // Its member is in the package but past a picture limit: nothing
        // was read, and no save can pack it as it is there.
        from.unread = true;
        held->hold(name.toString(), from);
    }
    return placeholder(name);
}

QVariant ManuscriptEdit::picture(const QUrl& name, const QByteArray& bytes,
                                 const HeldPictures::Held& from)
{
    if (bytes.size() > kMaxImageBytes)
        return placeholder(name);
    const QString key = name.toString();
    const bool member = from.from == HeldPictures::Held::From::PackageMember;
    // Left out, it keeps what it was read as: bytes held (a package
    // member, an address) or the file named again (the data folder).
    const auto leftOut = [&] {
        HeldPictures::Held held = from;
        if (from.from != HeldPictures::Held::From::DataFolderFile)
            held.bytes = bytes;
        HeldPictures::of(document())->hold(key, held);
        return QVariant(placeholder(name));
    };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // No picture at all, or one past the limits, shows as the placeholder.
    // A member of the sermon's package that is no picture here stays
    // known, so that no save drops it unsaid.
    if (!size.isValid())
        return member ? leftOut() : QVariant(placeholder(name));
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return leftOut();
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 before = m_pixels.value(key, 0);
    if (m_pixelTotal - before + pixels > kMaxPixels) {
        forgetRemovedPictures();
        if (m_pixelTotal - m_pixels.value(key, 0) + pixels > kMaxPixels)
            return leftOut();
    }
    const QImage image = reader.read();
    if (image.isNull())
        return member ? leftOut() : QVariant(placeholder(name));
    m_pixelTotal += pixels - m_pixels.value(key, 0);
    m_pixels.insert(key, pixels);
    return image;
}

void ManuscriptEdit::forgetRemovedPictures()
{
    // By the address as the document asks for it (QUrl's form, the scheme
    // lower-cased), as m_pixels is keyed: "QLY:" pictures stay counted.
    const QStringList names = SermonFile::pictureNames(*document());
    const QSet<QString> shown(names.cbegin(), names.cend());
    for (auto it = m_pixels.begin(); it != m_pixels.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        m_pixelTotal -= it.value();
        it = m_pixels.erase(it);
    }
}

void ManuscriptEdit::setFieldsSource(std::function<SermonData()> fields)
{
    m_fields = std::move(fields);
}

ManuscriptEdit::Arrival ManuscriptEdit::prepare(const QString& text, bool isHtml,
                                                const BoundedHtml::Origin& origin,
                                                const QTextCursor& at, bool replacesAll,
                                                const SermonData* fields, Count count) const
{
    Arrival arrival;
    arrival.isHtml = isHtml;
    SermonFile::DocumentSize size;
    const SermonData sermonFields = fields ? *fields : (m_fields ? m_fields() : SermonData());
    if (isHtml) {
        // The linear pass first: markup that would hold Qt's parser or its
        // layout never reaches either. What it measured is what is built.
        const QString shown = HtmlMeasure::shown(text);
        const bool written = count == Count::Written;
        if (written) {
            // The save's count of this very text, with the fields: what it
            // let a save write opens again, and what passes is built once,
            // never measured again.
            SermonData sermon = sermonFields;
            sermon.html = shown;
            arrival.refusal = SermonFile::measureWrittenSermon(sermon).refusal();
            if (!arrival.fits())
                return arrival;
            // The save's count holds the markup pass's limits among its
            // own, so what passed it passes that too: nothing is built
            // until the text goes in, and then only once.
            arrival.written = true;
            arrival.html = shown;
            arrival.origin = origin;
            arrival.expected = SermonFile::measureWrittenSermon(sermon);
            return arrival;
        } else if (!SermonFile::checkManuscript(shown, true, &arrival.refusal)) {
            return arrival;
        }
        // A piece joining the manuscript counts its lengths on from what
        // the manuscript already spends.
        const auto placement =
            replacesAll ? BoundedHtml::Placement::ReplacesAll : BoundedHtml::Placement::Joins;
        if (!BoundedHtml::fragment(shown, document(), origin, placement, &arrival.fragment,
                                   &arrival.firstBlock)) {
            arrival.refusal = SermonFile::nestedTooDeepReason();
            return arrival;
        }
        size = SermonFile::measureHtmlArrival(arrival.fragment.toHtml());
    } else {
        arrival.plainText = text;
        // In place of everything, as setPlainText puts it: plain paragraphs
        // without a format of their own.
        size = replacesAll ? SermonFile::measurePlainArrival(text, false, true)
                           : SermonFile::measurePlainArrival(
                                 text, !at.charFormat().properties().isEmpty());
    }
    arrival.expected = SermonFile::measureInsert(*document(), sermonFields, at, size, replacesAll);
    arrival.refusal = arrival.expected.refusal();
    return arrival;
}

ManuscriptEdit::Arrival ManuscriptEdit::prepareWritten(const SermonData& sermon) const
{
    return prepare(sermon.html, true, BoundedHtml::OwnMarkup, QTextCursor(document()), true, &sermon,
                   Count::Written);
}

void ManuscriptEdit::insert(QTextCursor& cursor, const Arrival& arrival)
{
    if (arrival.written)
        BoundedHtml::insert(cursor, arrival.html, arrival.origin);
    else if (arrival.isHtml)
        cursor.insertFragment(arrival.fragment);
    else
        cursor.insertText(arrival.plainText);
}

void ManuscriptEdit::replaceAll(const Arrival& arrival)
{
    const BoundedHtml::ScrollBarHeld heldBar(this);
    // The pictures the old text held go with it (the document's resources
    // and undo steps go too); the new text's are held as they are asked for.
    HeldPictures::of(document())->clear();
    if (!arrival.isHtml) {
        // A new text takes nothing of the format the cursor had in the old
        // one: setPlainText would give it to every paragraph.
        setCurrentCharFormat(QTextCharFormat());
        setPlainText(arrival.plainText);
        setExactCount(arrival.expected);
        return;
    }
    QTextDocument* doc = document();
    if (arrival.written) {
        // Built once, in the manuscript's own document: a whole manuscript
        // built aside and copied in costs twice over. The page stays the
        // manuscript's own, as when text is inserted: the markup's root
        // frame and title are not taken.
        const bool undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        doc->clear();
        const QTextFrameFormat page = doc->rootFrame()->frameFormat();
        if (!BoundedHtml::setContentInPlace(doc, arrival.html, arrival.origin))
            qWarning() << "The manuscript's markup pass refused what its save's count let in";
        if (doc->rootFrame()->frameFormat() != page)
            doc->rootFrame()->setFrameFormat(page);
        doc->setMetaInformation(QTextDocument::DocumentTitle, QString());
        doc->setUndoRedoEnabled(undo);
        doc->setModified(false);
        moveCursor(QTextCursor::Start);
        setExactCount(arrival.expected);
        return;
    }
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.insertFragment(arrival.fragment);
    doc->setUndoRedoEnabled(undo);
    moveCursor(QTextCursor::Start);
    setExactCount(arrival.expected);
}

BoundedHtml::Origin ManuscriptEdit::pasteOrigin(const QMimeData* source) const
{
    // A copy from one of the program's own editors keeps its colours; any
    // other text is made readable on this page.
    if (source && source->hasFormat(ownCopyFormat()))
        return BoundedHtml::OwnMarkup;
    return m_surface;
}

void ManuscriptEdit::warnTooLarge(const QString& reason)
{
    Prompts::warning(this, QStringLiteral("Text Too Large"), tooLargeText(reason));
}

bool ManuscriptEdit::applyFormat(const std::function<void()>& change)
{
    return measuredEdit(change, [this](const QString& refusal) {
        Prompts::warning(this, QStringLiteral("Text Too Large"),
                         QStringLiteral("The change would take the manuscript past what one "
                                        "sermon holds.\n\n%1")
                             .arg(refusal));
    });
}

bool ManuscriptEdit::measuredEdit(const std::function<void()>& change,
                                  const std::function<void(const QString&)>& refuse)
{
    QTextDocument* doc = document();
    const qint64 charsBefore = m_estimatedChars;
    const qint64 elementsBefore = m_estimatedElements;
    const bool exactBefore = m_countIsExact;
    // Only a change of the text itself is measured and undone: a format
    // for what is typed next changes nothing a save writes, and undoing
    // would take back the edit before it.
    bool changed = false;
    const QMetaObject::Connection watch =
        connect(doc, &QTextDocument::contentsChange, this, [&changed] { changed = true; });
    QTextCursor block(doc);
    block.beginEditBlock();
    change();
    block.endEditBlock();
    disconnect(watch);
    if (!changed)
        return true;
    const SermonData fields = m_fields ? m_fields() : SermonData();
    const SermonFile::DocumentSize size = SermonFile::measureDocument(*doc, fields);
    const QString refusal = size.refusal();
    if (refusal.isEmpty()) {
        setExactCount(size);
        return true;
    }
    undo();
    // The redo stack held only the refused step: Redo must not bring it
    // back unmeasured.
    doc->clearUndoRedoStacks(QTextDocument::RedoStack);
    // The text is as it was before the step, and so is what it costs.
    m_estimatedChars = charsBefore;
    m_estimatedElements = elementsBefore;
    m_countIsExact = exactBefore;
    refuse(refusal);
    return false;
}

void ManuscriptEdit::adoptPictures(int from, int to)
{
    struct Picture {
        int position;
        QTextImageFormat format;
        QString path;
    };
    QList<Picture> toCopy;
    QStringList outsidePaths; // asked about first, in the order they came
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
            const QString local = localPicturePath(url);
            if (local.isEmpty())
                continue;
            QString path = allowedImagePath(url);
            if (path.isEmpty()) {
                // Outside the data folder: only a file that is there can be
                // copied, and only when the user agrees.
                const QFileInfo info(local);
                if (!info.isFile() || info.size() > kMaxImageBytes)
                    continue;
                path = info.absoluteFilePath();
                if (!outsidePaths.contains(path))
                    outsidePaths.append(path);
            } else if (SermonPictures::travels(path)) {
                continue;
            }
            // One image character per fragment position.
            for (int i = 0; i < fragment.length(); ++i)
                toCopy.append({fragment.position() + i, format, path});
        }
    }
    if (toCopy.isEmpty())
        return;
    // A web page can name the user's own files in pictures too small to
    // see: nothing of them is read unless the user says so.
    if (!outsidePaths.isEmpty()) {
        const auto answer = Prompts::question(
            this, SermonPictures::copyQuestionTitle(),
            SermonPictures::copyQuestion(QStringLiteral("The pasted text shows"), outsidePaths),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            toCopy.erase(std::remove_if(toCopy.begin(), toCopy.end(),
                                        [&](const Picture& picture) {
                                            return outsidePaths.contains(picture.path);
                                        }),
                         toCopy.end());
            if (toCopy.isEmpty())
                return;
        }
    }
    QHash<QString, SermonPictures::Adopted> adopted; // by the path copied
    QString failure;
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    for (const Picture& picture : toCopy) {
        auto found = adopted.find(picture.path);
        if (found == adopted.end())
            found = adopted.insert(
                picture.path, SermonPictures::adopt(picture.path, SermonPictures::Use::Manuscript));
        if (!found->ok) {
            if (failure.isEmpty())
                failure = QStringLiteral("\"%1\" could not be copied into your data folder: %2")
                              .arg(QFileInfo(picture.path).fileName(), found->error);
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
    const bool asHtml = source->hasHtml() && acceptRichText();
    if (!asHtml && !source->hasText())
        return;
    const QChar verticalTab(0x000B);
    QString text = asHtml ? source->html() : source->text();
    // A word processor's vertical tab is its line break: in HTML a line
    // separator would be white space like any other.
    if (text.contains(verticalTab)) {
        if (asHtml)
            text.replace(verticalTab, QLatin1String("<br/>"));
        else
            text.replace(verticalTab, QChar(QChar::LineSeparator));
    }
    QTextCursor cursor = textCursor();
    const Arrival arrival = prepare(text, asHtml, pasteOrigin(source), cursor);
    if (!arrival.fits()) {
        Prompts::warning(this, QStringLiteral("Paste Too Large"), tooLargeText(arrival.refusal));
        return;
    }
    insert(cursor, arrival);
    // The paste's count holds the whole manuscript with it.
    setExactCount(arrival.expected);
    setTextCursor(cursor);
    ensureCursorVisible();
}
