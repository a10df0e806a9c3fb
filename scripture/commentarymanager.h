#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One installed commentary.
struct CommentaryInfo {
    QString id;           // the file name without its last suffix
    QString displayName;
};

// The process-wide catalogue of the verse-by-verse commentaries in
// "dict/commentaries" beside the program: JSON files whose "books" object
// maps USFM book codes to {"chapters": {chapter: {verse: note}}}. The folder
// is scanned once; a commentary is parsed on first use and kept until exit.
// GUI thread only.
class CommentaryManager
{
public:
    static CommentaryManager* instance();

    // A catalogue over the given folders (the first that exists is used);
    // the process-wide one uses defaultCandidateFolders().
    explicit CommentaryManager(const QStringList& candidateFolders);

    // Every found commentary, ordered by display name.
    QList<CommentaryInfo> availableCommentaries();
    // Whether the commentary is parsed and cached. A file that cannot be
    // read or is no JSON object is tried again next time.
    bool ensureLoaded(const QString& id);
    // Verse number to note for one chapter, ascending; empty when there is
    // nothing. Keys that are no whole number (a range such as "4-6") are left
    // out; a note that is no string counts as empty.
    QMap<int, QString> chapterVerses(const QString& id, int book, int chapter);

    QString displayNameFor(const QString& id) const;
    // USFM code of book 1 to 66 ("GEN", "SNG", "JHN"); empty otherwise.
    QString abbrevForBook(int book) const;
    // Lists the commentary files; does nothing after its first run.
    void scanAvailable();

    // The executable's folder, the folder above it and the working folder,
    // each followed by "/dict/commentaries".
    static QStringList defaultCandidateFolders();

private:
    QStringList m_candidates;
    bool m_scanned = false;
    QMap<QString, QString> m_paths;        // id -> absolute file path
    QMap<QString, QJsonObject> m_loaded;   // id -> its "books" object
};
