/*
 * Keeps a folder of PDF and EPUB files as the library: listing reads the folder afresh on each
 * call, adding copies a chosen file into the folder under its own file name, and removing deletes
 * a file. targetFor is the one place a target path is made, and both isLibraryCopy and addDocument
 * use it, so a file just added is recognised as the library's copy. Failures are logged and their
 * reason is handed back through an optional string.
 */
#include "documentlibrary.h"

#include "core/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// One mebibyte per read, so the copy holds at most this much of the source in memory at a time,
// whatever the file's size.
constexpr qint64 kCopyChunk = 1 << 20;
}

DocumentLibrary::DocumentLibrary(const QString& folder)
    : m_folder(folder)
{
    // A failure to create the folder is not reported here; listing a missing folder then returns
    // an empty list.
    QDir().mkpath(m_folder);
}

QStringList DocumentLibrary::documents() const
{
    const QDir dir(m_folder);
    // Name filters ignore case unless told otherwise.
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.pdf"), QStringLiteral("*.epub")},
                                            QDir::Files | QDir::NoDotAndDotDot);
    // Sorted here by file name ignoring case. The stable sort keeps names that differ only in
    // case, such as "a.pdf" and "A.pdf", in the order the listing gave them.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    QStringList paths;
    for (const QFileInfo& info : files)
        paths.append(info.absoluteFilePath());
    return paths;
}

QString DocumentLibrary::targetFor(const QString& sourcePath) const
{
    // Only the file name of the source is kept: "/tmp/in/Book.pdf" gives the folder + "/Book.pdf".
    // Two sources with the same name map to the same target, so the later add replaces the earlier
    // copy.
    return m_folder + QLatin1Char('/') + QFileInfo(sourcePath).fileName();
}

bool DocumentLibrary::isLibraryCopy(const QString& sourcePath) const
{
    const QFileInfo source(sourcePath);
    const QFileInfo target(targetFor(sourcePath));
    // Checked first because canonicalFilePath is empty for a path that does not exist.
    if (!target.exists())
        return false;
    const QString a = source.canonicalFilePath();
    // Canonical paths resolve symbolic links and "..", so a source reached by another route to the
    // library's own file still matches. An empty canonical path, as for a missing source, never
    // counts as a match.
    return !a.isEmpty() && a == target.canonicalFilePath();
}

bool DocumentLibrary::addDocument(const QString& sourcePath, QString* error)
{
    const QString target = targetFor(sourcePath);
    const auto fail = [&](const QString& why) {
        qWarning() << "DocumentLibrary: could not add" << sourcePath << "to" << target << "-"
                   << why;
        if (error)
            *error = why;
        return false;
    };

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    // Refused before anything is written, because a folder at the target path cannot be replaced
    // by a file.
    if (QFileInfo(target).isDir())
        return fail(QStringLiteral("A folder of that name is in the library."));

    // Written beside the target and renamed over it only when everything
    // was copied.
    QString why;
    const bool copied = WholeFile::write(
        target,
        [&source](QIODevice& copy, QString* readError) {
            // Read until the file says it has no more: a size of 0 (as some
            // special files report) must not end the copy before it began.
            for (;;) {
                const QByteArray chunk = source.read(kCopyChunk);
                // An empty read means either the end of the file or a read error, and the device's
                // error state tells the two apart.
                if (chunk.isEmpty()) {
                    if (source.error() == QFileDevice::NoError)
                        return true;
                    *readError = source.errorString();
                    return false;
                }
                // A short write fails the whole copy and reports the output device's reason.
                if (copy.write(chunk) != chunk.size()) {
                    *readError = copy.errorString();
                    return false;
                }
            }
        },
        &why);
    if (!copied)
        return fail(why);
    return true;
}

bool DocumentLibrary::removeDocument(const QString& path, QString* error)
{
    QFile file(path);
    if (file.remove())
        return true;
    qWarning() << "DocumentLibrary: could not remove" << path << "-" << file.errorString();
    if (error)
        *error = file.errorString();
    return false;
}
