#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

struct SermonRecord;

// Writers for tiny resource files used as test fixtures.
namespace Fixtures {

// A translation file: book number -> chapters (numbered from 1) -> verse
// texts (numbered from 1). Texts go in as given, so they may hold entities.
QByteArray bibleXml(const QMap<int, QList<QStringList>>& books);

// Strong's databases with the tables the word study reads.
struct StrongsEntry {
    QString number;  // "G26"
    QString lemma;
    QString xlit;
    QString pronounce;
    QString description;
};
struct ConcordanceRow {
    QString number;
    QString book;    // canonical English name
    int chapter = 0;
    int verse = 0;
};
// "av1769s.db": table "bible" with (ref, verse) rows in the order given.
bool writeTaggedBible(const QString& path, const QList<QPair<QString, QString>>& rows);
// "strongs.db": tables "strongs" and "concordance".
bool writeStrongsDatabase(const QString& path, const QList<StrongsEntry>& entries,
                          const QList<ConcordanceRow>& concordance);

// "History/sermon_library.json" of the sermon library for these records, and
// a small file at each record's path so that the library lists it. Paths under
// the data root are stored as "QLY:" paths, as the library writes them. The
// caller reloads the library.
bool writeSermonLibrary(const QList<SermonRecord>& sermons);

// A crash-recovery snapshot as a session writes it: "Cache/Recovery/<session>/
// sermon-<id>.json" holding {"savedAt", "sermon"} (no "savedAt" when the time
// is invalid). Returns the file's path, empty when it could not be written.
QString writeRecoverySnapshot(const QString& session, const QString& id, const QDateTime& savedAt,
                              const QJsonObject& sermon);

// A one-colour PNG of that size: a few KB as a file, whatever its pixel
// count (a picture to measure, not to look at).
QByteArray monoPng(int width, int height);

// Ordinary words, as a long note or chapter note holds them: `lines` lines,
// `chars` characters in all.
QString prose(qsizetype chars, int lines);

} // namespace Fixtures
