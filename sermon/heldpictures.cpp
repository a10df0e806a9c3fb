#include "heldpictures.h"

#include "sermon/sermonpictures.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

HeldPictures::HeldPictures(QTextDocument* document)
    : QObject(document)
{
}

HeldPictures* HeldPictures::of(QTextDocument* document)
{
    if (!document)
        return nullptr;
    if (auto* held = document->findChild<HeldPictures*>(QString(), Qt::FindDirectChildrenOnly))
        return held;
    return new HeldPictures(document);
}

const HeldPictures* HeldPictures::find(const QTextDocument* document)
{
    return document ? document->findChild<HeldPictures*>(QString(), Qt::FindDirectChildrenOnly)
                    : nullptr;
}

const HeldPictures::Held* HeldPictures::value(const QString& name) const
{
    const auto it = m_held.constFind(name);
    return it == m_held.cend() ? nullptr : &*it;
}

QByteArray HeldPictures::bytesOf(const Held& held, qint64 maxBytes)
{
    if (held.from != Held::From::DataFolderFile)
        return held.bytes.size() > maxBytes ? QByteArray() : held.bytes;
    // isFile() follows links and is false for devices, pipes and folders.
    const QFileInfo info(held.path);
    // Checked again as the open checked it: a link put there since may
    // lead out of the data folder.
    if (!info.isFile() || info.size() > maxBytes || !SermonPictures::inDataFolder(held.path))
        return QByteArray();
    QFile file(held.path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // At most the cap, whatever the file grew to meanwhile.
    const QByteArray bytes = file.read(maxBytes + 1);
    return bytes.size() > maxBytes ? QByteArray() : bytes;
}
