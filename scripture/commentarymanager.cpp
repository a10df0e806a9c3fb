/*
 * Finds commentary JSON files in the first existing candidate folder and serves their notes
 * chapter by chapter. scanAvailable runs at most once per manager and fills m_paths from the file
 * base names, which both availableCommentaries and ensureLoaded read. ensureLoaded parses a file
 * on its first request and keeps its books object in m_loaded. chapterVerses reads from that
 * object by USFM book code, then by chapter, then by integer verse keys.
 */
#include "commentarymanager.h"

#include "scripture/bookabbreviations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>

CommentaryManager* CommentaryManager::instance()
{
    // A function-local static: built on the first call, over the default folders, and shared for
    // the rest of the process.
    static CommentaryManager inst(defaultCandidateFolders());
    return &inst;
}

CommentaryManager::CommentaryManager(const QStringList& candidateFolders)
    : m_candidates(candidateFolders)
{
}

QStringList CommentaryManager::defaultCandidateFolders()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // Checked in this order: beside the executable, one level above it, then under the working
    // directory.
    return {appDir + QStringLiteral("/dict/commentaries"),
            appDir + QStringLiteral("/../dict/commentaries"),
            QDir::currentPath() + QStringLiteral("/dict/commentaries")};
}

QString CommentaryManager::displayNameFor(const QString& id) const
{
    // Known ids get a fixed display name; any other id is title-cased from its dash-separated
    // words.
    static const QHash<QString, QString> names = {
        {QStringLiteral("matthew-henry"), QStringLiteral("Matthew Henry")},
        {QStringLiteral("jamieson-fausset-brown"), QStringLiteral("Jamieson-Fausset-Brown")},
        {QStringLiteral("john-gill"), QStringLiteral("John Gill")},
        {QStringLiteral("adam-clarke"), QStringLiteral("Adam Clarke")},
        {QStringLiteral("john-calvin"), QStringLiteral("John Calvin")},
        {QStringLiteral("keil-delitzsch"), QStringLiteral("Keil & Delitzsch (OT)")},
        {QStringLiteral("tyndale"), QStringLiteral("Tyndale Open Study Notes")},
    };
    const auto known = names.constFind(id);
    if (known != names.constEnd())
        return *known;

    // "my-new-notes" becomes "My New Notes"; an empty part from a double dash stays empty, so
    // "a--b" gives "A  B".
    QStringList parts = id.split(QLatin1Char('-'));
    for (QString& part : parts)
        if (!part.isEmpty())
            part[0] = part[0].toUpper();
    return parts.join(QLatin1Char(' '));
}

QString CommentaryManager::abbrevForBook(int book) const { return usfmCodeForBook(book); }

void CommentaryManager::scanAvailable()
{
    // m_scanned is set before the scan, so this manager never sees a folder or file that appears
    // later.
    if (m_scanned)
        return;
    m_scanned = true;

    for (const QString& candidate : m_candidates) {
        if (!QFileInfo(candidate).isDir())
            continue;
        // Only the first existing folder counts, even when it holds no files.
        const QFileInfoList files =
            QDir(candidate).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
        // completeBaseName keeps everything before the last dot, so "x.v2.json" gets the id
        // "x.v2".
        for (const QFileInfo& file : files)
            m_paths.insert(file.completeBaseName(), file.absoluteFilePath());
        return;
    }
}

QList<CommentaryInfo> CommentaryManager::availableCommentaries()
{
    scanAvailable();
    QList<CommentaryInfo> list;
    // m_paths is a hash with no meaningful order; the stable sort by display name sets the order
    // of the list.
    for (auto it = m_paths.constBegin(); it != m_paths.constEnd(); ++it)
        list.append(CommentaryInfo{it.key(), displayNameFor(it.key())});
    std::stable_sort(list.begin(), list.end(), [](const CommentaryInfo& a, const CommentaryInfo& b) {
        return a.displayName < b.displayName;
    });
    return list;
}

bool CommentaryManager::ensureLoaded(const QString& id)
{
    // Only successful loads are kept, so a missing or broken file is read again on every call.
    if (m_loaded.contains(id))
        return true;
    scanAvailable();
    const auto path = m_paths.constFind(id);
    if (path == m_paths.constEnd())
        return false;

    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Broken JSON gives a null document, which is not an object, so the load returns false.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject())
        return false;
    // A file with no books object stores an empty one: it counts as loaded, and every chapter then
    // comes back empty.
    m_loaded.insert(id, document.object().value(QLatin1String("books")).toObject());
    return true;
}

QMap<int, QString> CommentaryManager::chapterVerses(const QString& id, int book, int chapter)
{
    QMap<int, QString> verses;
    if (!ensureLoaded(id))
        return verses;
    // A book outside 1..66 gives an empty code, and so no notes.
    const QString code = abbrevForBook(book);
    const QJsonObject books = m_loaded.value(id);
    if (code.isEmpty() || !books.contains(code))
        return verses;
    // Each missing level becomes an empty object along the chain, so a chapter that is absent
    // gives an empty map.
    const QJsonObject notes = books.value(code)
                                  .toObject()
                                  .value(QLatin1String("chapters"))
                                  .toObject()
                                  .value(QString::number(chapter))
                                  .toObject();
    for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
        bool whole = false;
        // Keys that are not base-10 integers, such as "intro" or "1-3", are skipped; the QMap then
        // orders the verses by number.
        const int verse = it.key().toInt(&whole, 10);
        if (whole)
            verses.insert(verse, it.value().toString());
    }
    return verses;
}
