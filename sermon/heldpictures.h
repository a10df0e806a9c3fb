#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QTextDocument;

// The pictures a manuscript names but does not show, kept with its document
// so that every save of that document (Save, Save As, a copy beside it)
// finds them: one left out for the editor's limits keeps the bytes it was
// read with, never decoded, and a package member the editor could not show
// is remembered so that no save quietly drops it. The editor decides what
// is held as it measures each picture; the save decides what it can pack.
class HeldPictures : public QObject
{
    Q_OBJECT
public:
    struct Held {
        // Where the bytes come from: the sermon's own package, an inline
        // (data:) address, or a file of the data folder read again by the
        // save (never held in memory).
        enum class From { PackageMember, Address, DataFolderFile };
        From from = From::Address;
        QByteArray bytes; // as read; empty for a data-folder file, or a member not read
        QString path;     // the data-folder file
        // A package member that was never read (past a picture limit).
        bool unread = false;
    };

    // The document's held pictures, made on first use; a child of the
    // document, so it lives as long as the text it speaks for.
    static HeldPictures* of(QTextDocument* document);
    // Nothing held when the document never held a picture.
    static const HeldPictures* find(const QTextDocument* document);

    void hold(const QString& name, const Held& held) { m_held.insert(name, held); }
    void release(const QString& name) { m_held.remove(name); }
    void clear() { m_held.clear(); }
    const QHash<QString, Held>& all() const { return m_held; }
    const Held* value(const QString& name) const;

    // The bytes a save packs: held, or the data-folder file read again up
    // to `maxBytes` (empty when it is gone, grew past that or cannot be
    // read).
    static QByteArray bytesOf(const Held& held, qint64 maxBytes);

private:
    explicit HeldPictures(QTextDocument* document);

    // By the address the text names each by (QUrl(name).toString()).
    QHash<QString, Held> m_held;
};
