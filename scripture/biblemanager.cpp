/*
 * Holds the process-wide catalogue of Bible translations found as XML files, keyed by full name
 * and parsed only when first needed. scanTranslations adds unparsed records. getTranslation first
 * collects a parse that preloadTranslation started on a worker thread, or else parses the file on
 * the calling thread. m_loading, m_background and m_broken mark records being parsed here, parsed
 * elsewhere, or failed on bad XML; mayStartParse consults all three. Callers keep pointers into
 * records, so a record in use is never replaced.
 */
#include "biblemanager.h"

#include "platform/threadsignalstack.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <system_error>

namespace {

const QHash<QString, QString>& fullNamesMap()
{
    // An abbreviation missing from the table is returned unchanged as the name.
    static const QHash<QString, QString> map = {
        {"Amplified", "Amplified Bible"},
        {"AmplifiedClassic", "Amplified Bible, Classic Edition"},
        {"ASV", "American Standard Version"},
        {"Berean", "Berean Standard Bible"},
        {"CSB", "Christian Standard Bible"},
        {"Darby", "Darby Bible"},
        {"EASY", "Easy-to-Read Version"},
        {"ERV", "English Revised Version"},
        {"ESV", "English Standard Version"},
        {"GNT", "Good News Translation"},
        {"GW", "GOD'S WORD Translation"},
        {"HCSB", "Holman Christian Standard Bible"},
        {"KJ", "King James Version"},
        {"LSB", "Legacy Standard Bible"},
        {"MEV", "Modern English Version"},
        {"NASB", "New American Standard Bible"},
        {"NASU", "New American Standard Bible (1995 Update)"},
        {"NET", "New English Translation"},
        {"NIRV", "New International Reader's Version"},
        {"NIV", "New International Version"},
        {"NKJ", "New King James Version"},
        {"NLT", "New Living Translation"},
        {"NRSV", "New Revised Standard Version"},
        {"Passion", "The Passion Translation"},
        {"RSV", "Revised Standard Version"},
        {"TL", "The Living Bible"},
        {"Tyndale1537", "Tyndale Bible (1537)"},
        {"YLT", "Young's Literal Translation"},
    };
    return map;
}

} // namespace

BibleManager* BibleManager::instance()
{
    static BibleManager manager;
    return &manager;
}

QString BibleManager::getFullTranslationName(const QString& abbreviation)
{
    return fullNamesMap().value(abbreviation, abbreviation);
}

void BibleManager::scanTranslations(const QString& folder)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QString chosen = folder;
    // Folders are tried in order: as given, relative to the working folder; then beside the
    // executable; then one level above it. When none exists, the last is listed anyway and yields
    // no files.
    if (!QDir(chosen).exists())
        chosen = appDir + QLatin1Char('/') + folder;
    if (!QDir(chosen).exists())
        chosen = appDir + QStringLiteral("/../") + folder;

    const QDir dir(chosen);
    qDebug() << "Loading bibles from:" << dir.absolutePath();

    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QString base = file.fileName().section(QLatin1Char('.'), 0, 0);
        QString abbreviation = base;
        // "EnglishNIVBible.xml" gives the base "EnglishNIVBible" (15 characters), and mid(7, 3)
        // gives "NIV", which maps to "New International Version". Only the text before the first
        // dot counts.
        if (base.startsWith(QLatin1String("English")) && base.endsWith(QLatin1String("Bible"))
            && base.size() >= 12)
            abbreviation = base.mid(7, base.size() - 12);
        const QString name = getFullTranslationName(abbreviation);

        // A record being parsed right now, or already read from this very
        // file, stays: callers hold pointers into it.
        const auto existing = m_translations.find(name);
        if (existing != m_translations.end()
            && (m_loading.contains(name) || m_background.count(name) > 0
                || (existing->second.loaded
                    && existing->second.filePath == file.absoluteFilePath())))
            continue;

        BibleTranslation record;
        record.name = name;
        record.filePath = file.absoluteFilePath();
        // Any other existing record, whether unparsed or failed, is replaced by a fresh one.
        // Taking its name off m_broken lets a corrected file be parsed again.
        m_translations[name] = record;
        m_broken.remove(name);
    }
}

QStringList BibleManager::getTranslationNames() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_translations.size()));
    for (const auto& entry : m_translations)
        names.append(entry.first);
    return names;
}

QString BibleManager::defaultTranslationName() const
{
    if (m_translations.empty())
        return defaultTranslation();
    const auto usable = [](const BibleTranslation& t) { return !t.failed; };
    const auto preferred = m_translations.find(defaultTranslation());
    // Preference order: the default when it is usable, then the first usable entry, then the
    // default even when it failed, then the first entry.
    if (preferred != m_translations.end() && usable(preferred->second))
        return defaultTranslation();
    for (const auto& entry : m_translations)
        if (usable(entry.second))
            return entry.first;
    return preferred != m_translations.end() ? defaultTranslation() : m_translations.begin()->first;
}

QString BibleManager::translationOrDefault(const QString& name)
{
    // getTranslation may parse the whole file here, on this thread, before failed is known.
    if (BibleTranslation* translation = getTranslation(name); translation && !translation->failed)
        return translation->name;
    return defaultTranslationName();
}

BibleTranslation* BibleManager::findRecord(const QString& name)
{
    auto it = m_translations.find(name);
    // A name is tried as a full name first, then as an abbreviation, so "KJ" finds "King James
    // Version".
    if (it == m_translations.end())
        it = m_translations.find(getFullTranslationName(name));
    return it == m_translations.end() ? nullptr : &it->second;
}

BibleManager::BibleManager()
{
    // The book-name table is built first, so that it outlives this catalogue
    // and the worker threads it waits for at exit.
    BookNames::all();
}

BibleManager::~BibleManager()
{
    // A parse still running reads a file only; it is waited for, not cut off.
    for (auto& entry : m_background)
        entry.second.wait();
}

bool BibleManager::mayStartParse(const BibleTranslation& record) const
{
    return !record.loaded && !m_loading.contains(record.name)
        && m_background.count(record.name) == 0 && !m_broken.contains(record.name);
}

BibleTranslation* BibleManager::getTranslation(const QString& name)
{
    BibleTranslation* record = findRecord(name);
    if (!record)
        return nullptr;
    // Collecting a background parse blocks until that thread finishes, so its result is never
    // overwritten by a second parse.
    takeBackgroundParse(*record);
    if (mayStartParse(*record))
        loadFromFile(*record);
    return record;
}

void BibleManager::preloadTranslation(const QString& name)
{
    BibleTranslation* record = findRecord(name);
    if (!record || !mayStartParse(*record))
        return;
    const QString path = record->filePath;
    try {
        // Only the path is captured, so the worker never touches the record. If no thread can be
        // started, no entry is left, and the first lookup parses the file itself.
        m_background[record->name] = std::async(std::launch::async, [path] {
            prepareThreadSignalStack();
            return parseFile(path);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first lookup reads it.
        m_background.erase(record->name);
    }
}

void BibleManager::takeBackgroundParse(BibleTranslation& translation)
{
    const auto pending = m_background.find(translation.name);
    if (pending == m_background.end())
        return;
    Parse parse = pending->second.get();
    // Erased before applying, so the record no longer counts as being parsed in the background.
    m_background.erase(pending);
    applyParse(translation, std::move(parse));
}

void BibleManager::clear()
{
    for (auto& entry : m_translations)
        takeBackgroundParse(entry.second);
    // A parse running on this thread, reached through processed events, still holds a reference
    // into its record, so the catalogue is emptied only when no parse is running.
    if (m_loading.isEmpty()) {
        m_translations.clear();
        m_broken.clear();
    }
}

void BibleManager::loadFromFile(BibleTranslation& translation)
{
    // Events are processed during the parse; a lookup of the same translation
    // from there must not start a second parse into this record.
    m_loading.insert(translation.name);
    Parse parse = parseFile(translation.filePath, [] { QCoreApplication::processEvents(); });
    // Removed before applyParse, so that after an open failure the next lookup may try again.
    m_loading.remove(translation.name);
    applyParse(translation, std::move(parse));
}

void BibleManager::applyParse(BibleTranslation& translation, Parse parse)
{
    if (!parse.opened) {
        // Tried again on the next lookup: the file may come back.
        qWarning() << "Could not open Bible file" << translation.filePath << ":" << parse.openError;
        // loaded stays false and the name stays off m_broken, which is what lets mayStartParse
        // retry.
        translation.failed = true;
        return;
    }
    translation.books = std::move(parse.books);
    if (!parse.xmlError.isEmpty()) {
        // What was read stays available, but the translation counts as
        // failed: the reader says so, and it is never the default.
        qDebug() << "XML Error:" << parse.xmlError << "in file" << translation.filePath;
        translation.failed = true;
        // On m_broken, the record is not parsed again until a rescan replaces it.
        m_broken.insert(translation.name);
        return;
    }
    translation.failed = false;
    translation.loaded = true;
}
