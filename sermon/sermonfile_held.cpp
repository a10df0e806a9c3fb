// The pictures a save packs as they were read: those the editor left out
// for its limits (HeldPictures), given to Qt's writer as a stand-in and
// put back as their own bytes.
#include "sermonfile.h"

#include "sermon/heldpictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QXmlStreamReader>

namespace SermonFile {

// Collects each image name once, in the order the document first shows it. Names are passed
// through QUrl so that two spellings of the same address count as one. Empty names are skipped.
QStringList pictureNames(const QTextDocument& document)
{
    QStringList names;
    QSet<QString> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            // heldMembers normalises frame names through QUrl the same way, so the keys it looks
            // up match these.
            const QString name = QUrl(format.toImageFormat().name()).toString();
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    return names;
}

// Returns "png" or "jpeg", or an empty array for empty bytes, any other format, or a missing or
// zero size. `size` is written only when a kind is returned.
QByteArray packableFormat(const QByteArray& bytes, QSize* size)
{
    if (bytes.isEmpty())
        return QByteArray();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the header is read: never decoded.
    const QByteArray format = reader.format().toLower();
    // "jpg" folds into "jpeg", so the media type built from it is always "image/jpeg".
    const QByteArray kind = format == "png"   ? QByteArray("png")
        : format == "jpeg" || format == "jpg" ? QByteArray("jpeg")
                                              : QByteArray();
    if (kind.isEmpty())
        return QByteArray();
    const QSize read = reader.size();
    if (!read.isValid() || read.isEmpty())
        return QByteArray();
    if (size)
        *size = read;
    return kind;
}

// Maps each held picture the manuscript still shows to the bytes, media type and size to pack. A
// picture is skipped when its bytes are not PNG or JPEG, or when they would push the running total
// past kMaxPackedPicturesBytes. The result is empty when the manuscript has no held pictures.
QHash<QString, HeldPacking> heldPacking(const QTextDocument& manuscript)
{
    QHash<QString, HeldPacking> packing;
    const HeldPictures* held = HeldPictures::find(&manuscript);
    if (!held || held->all().isEmpty())
        return packing;
    const QStringList names = pictureNames(manuscript);
    qint64 total = 0;
    // The package's own members first: none of them may be dropped, and
    // together they were within the total when they were read.
    for (const bool members : {true, false}) {
        for (const QString& name : names) {
            const HeldPictures::Held* picture = held->value(name);
            if (!picture || (picture->from == HeldPictures::Held::From::PackageMember) != members)
                continue;
            const QByteArray bytes = HeldPictures::bytesOf(*picture, kMaxPackedPictureBytes);
            QSize size;
            const QByteArray format = packableFormat(bytes, &size);
            // A picture that does not fit is skipped without ending the loop, so a smaller picture
            // later in the order can still be packed.
            if (format.isEmpty() || total + bytes.size() > kMaxPackedPicturesBytes)
                continue;
            total += bytes.size();
            packing.insert(name, {bytes, "image/" + format, size});
        }
    }
    return packing;
}

// A one-pixel white PNG, built on first call and shared afterwards; the static is initialised
// once, as C++ guarantees.
QByteArray standInPicture()
{
    static const QByteArray png = [] {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::white);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
        return buffer.data();
    }();
    return png;
}

// Keys the packing by package member path rather than picture name. Every frame whose address
// names a packed picture gets its own entry, so a picture shown twice yields two members with the
// same bytes.
QHash<QString, HeldPacking> heldMembers(const QByteArray& contentXml,
                                        const QHash<QString, HeldPacking>& packing)
{
    QHash<QString, HeldPacking> members;
    if (packing.isEmpty())
        return members;
    // The writer names each frame after the address the text gives, and
    // packs each frame of it, a picture shown twice too, as a member of its own.
    for (const auto& [name, member] : pictureFrames(contentXml)) {
        const auto found = packing.constFind(QUrl(name).toString());
        if (found != packing.cend())
            members.insert(member, *found);
    }
    return members;
}

// Rewrites the media-type attribute of each manifest file-entry whose full path is a key of
// `members`, and copies all other text unchanged. An entry that has no media-type attribute is
// left as it is, because the replace finds nothing to change.
QByteArray withMediaTypes(const QByteArray& manifest, const QHash<QString, HeldPacking>& members)
{
    if (members.isEmpty())
        return manifest;
    QString text = QString::fromUtf8(manifest);
    static const QRegularExpression entry(QStringLiteral("<manifest:file-entry\\b[^>]*>"));
    static const QRegularExpression path(QStringLiteral("manifest:full-path\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression type(QStringLiteral("manifest:media-type\\s*=\\s*\"[^\"]*\""));
    QString out;
    qsizetype from = 0;
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString tag = match.captured(0);
        const QRegularExpressionMatch named = path.match(tag);
        const auto member =
            named.hasMatch() ? members.constFind(named.captured(1)) : members.cend();
        if (member != members.cend()) {
            tag.replace(type,
                        QStringLiteral("manifest:media-type=\"%1\"")
                            .arg(QString::fromLatin1(member->mediaType)));
        }
        // Copies the text between the previous match and this tag before the tag itself, keeping
        // the manifest's order.
        out += QStringView(text).mid(from, match.capturedStart(0) - from);
        out += tag;
        from = match.capturedEnd(0);
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

// Lists the package's own pictures that this save cannot repack as read: bytes never read, or not
// PNG or JPEG. Pictures from elsewhere are not counted.
QStringList picturesNoSaveKeeps(const QTextDocument& manuscript)
{
    QStringList kept;
    const HeldPictures* held = HeldPictures::find(&manuscript);
    if (!held || held->all().isEmpty())
        return kept;
    for (const QString& name : pictureNames(manuscript)) {
        const HeldPictures::Held* picture = held->value(name);
        if (!picture || picture->from != HeldPictures::Held::From::PackageMember)
            continue;
        if (picture->unread || packableFormat(picture->bytes).isEmpty())
            kept.append(name);
    }
    return kept;
}

QString picturesKeptAsTheyAreNotice()
{
    return QStringLiteral("Some of its pictures cannot be shown or saved here as they are, so "
                          "saving asks for a new name and that file stays as it is.");
}

} // namespace SermonFile
