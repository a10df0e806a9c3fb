/*
 * Turns installed SWORD modules into the application's resource files. outputs() lists each file
 * together with the modules it needs and a function that builds it from the module dumps. run()
 * locates each module once and skips files whose modules are missing or that are newer than all
 * their sources. It then dumps the modules the remaining files need in one ModuleDumper batch and
 * builds each file whose modules all dumped without error. The King James text is rendered once
 * and kept in members, because three outputs use it. Progress goes to stdout, failures go to
 * stderr, and run() returns 1 when any file could not be built.
 */
#include "resourceconverter.h"

#include "commentarywriter.h"
#include "dictionarywriter.h"
#include "impreader.h"
#include "lexiconentry.h"
#include "moduledumper.h"
#include "outputfile.h"
#include "strongsdatabasewriter.h"
#include "verserenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace {

const QString kKingJames = QStringLiteral("engKJV2006eb");
const QString kWorldEnglish = QStringLiteral("engWEB2015eb");
const QString kStrongsGreek = QStringLiteral("StrongsGreek");
const QString kStrongsHebrew = QStringLiteral("StrongsHebrew");
const QString kNave = QStringLiteral("Nave");
const QString kHenryConcise = QStringLiteral("MHCC");

// The Debian package that installs a module, for the message when it is missing.
QString packageOf(const QString& module)
{
    // A module not in the table gives an empty string.
    static const QHash<QString, QString> packages = {
        {kKingJames, QStringLiteral("sword-text-kjv")},
        {kWorldEnglish, QStringLiteral("sword-text-web")},
        {kStrongsGreek, QStringLiteral("sword-dict-strongs-greek")},
        {kStrongsHebrew, QStringLiteral("sword-dict-strongs-hebrew")},
        {kNave, QStringLiteral("sword-dict-naves")},
        {kHenryConcise, QStringLiteral("sword-comm-mhcc")},
    };
    return packages.value(module);
}

void say(const QString& line)
{
    std::fprintf(stdout, "qlyconvert: %s\n", qPrintable(line));
    // Flushed per line so progress shows even when stdout is piped.
    std::fflush(stdout);
}

void complain(const QString& line)
{
    std::fprintf(stderr, "qlyconvert: %s\n", qPrintable(line));
    std::fflush(stderr);
}

struct KeyedVerse {
    VerseKey key;
    RenderedVerse rendered;
};

// The verses of a Bible module, rendered in the module's order. A quotation
// left open at the end of a book does not run into the next one.
QList<KeyedVerse> renderVerses(const QList<ImpEntry>& entries)
{
    QList<KeyedVerse> verses;
    VerseRenderer renderer;
    int book = 0;
    // The renderer carries state from one entry to the next; resetting it whenever the book number
    // changes keeps an open quotation from running into the next book. Entries that are not verses
    // can still trigger that reset, but they add no verse.
    for (const ImpEntry& e : entries) {
        const VerseKey key = parseVerseKey(e.key);
        if (key.book != book) {
            renderer.reset();
            book = key.book;
        }
        if (key.isVerse())
            verses.append(KeyedVerse{key, renderer.render(e.body)});
    }
    return verses;
}

QString countsText(const BibleXmlWriter::Counts& c)
{
    return QStringLiteral("%1 books, %2 chapters, %3 verses").arg(c.books).arg(c.chapters).arg(c.verses);
}

bool writeBible(const QList<BibleVerse>& verses, const QString& title, const QString& path,
                QString* summary, QString* error)
{
    const BibleXmlWriter::Counts counts = BibleXmlWriter::count(verses);
    // With no verses, nothing is written. The summary is set before the write, so it is filled
    // even when the write fails.
    if (counts.verses == 0) {
        *error = QStringLiteral("the module holds no verse of the 66 books");
        return false;
    }
    *summary = countsText(counts);
    return OutputFile::writeAtomically(path, BibleXmlWriter::build(verses, title), error);
}

// Removes what an interrupted earlier run left of a database being written.
void removeStaleParts(const QString& path)
{
    const QFileInfo target(path);
    QDir dir = target.absoluteDir();
    // The pattern matches the names SqliteOutput::open creates: the file name, a dot, six
    // characters, then .part.
    const QStringList parts = dir.entryList({target.fileName() + QStringLiteral(".??????.part")}, QDir::Files);
    for (const QString& part : parts)
        dir.remove(part);
}

} // namespace

ResourceConverter::ResourceConverter(Options options)
    : m_options(std::move(options))
{
    // An empty program option falls back to the exporter's default path.
    if (m_options.dumpProgram.isEmpty())
        m_options.dumpProgram = ModuleDumper::defaultProgram();
}

QString ResourceConverter::absolute(const QString& relativePath) const
{
    // Relative paths resolve against outputDir.
    return QDir(m_options.outputDir).absoluteFilePath(relativePath);
}

void ResourceConverter::renderKingJames(const ModuleDumper& dumps)
{
    if (m_kingJamesRendered)
        return;
    // The flag is set before rendering, so every later call returns at once, even if the first
    // call found no verses.
    m_kingJamesRendered = true;
    for (const KeyedVerse& v : renderVerses(parseImp(dumps.dumpOf(m_modules.value(kKingJames).name())))) {
        // The plain form feeds the Bible XML; the tagged form, with its Strongs numbers, feeds
        // both databases.
        m_kingJamesPlain.append(BibleVerse{v.key, v.rendered.plain, v.rendered.title});
        m_kingJamesTagged.append(TaggedVerse{v.key, v.rendered.tagged, v.rendered.strongs});
    }
}

QList<ResourceConverter::Output> ResourceConverter::outputs()
{
    QList<Output> list;

    // Each entry holds the output path relative to outputDir, the modules it depends on, and a
    // build function that fills summary or error and returns success.
    list.append({QStringLiteral("bibles/EnglishKJBible.xml"), {kKingJames},
                 [this](const ModuleDumper& dumps, QString* summary, QString* error) {
                     renderKingJames(dumps);
                     return writeBible(m_kingJamesPlain, QStringLiteral("King James Version"),
                                       absolute(QStringLiteral("bibles/EnglishKJBible.xml")), summary, error);
                 }});

    // The module follows a versification with the deuterocanonical books;
    // only the 66 books are kept, each under its canonical number.
    list.append({QStringLiteral("bibles/EnglishWEBBible.xml"), {kWorldEnglish},
                 [this](const ModuleDumper& dumps, QString* summary, QString* error) {
                     QList<BibleVerse> verses;
                     for (const KeyedVerse& v : renderVerses(parseImp(dumps.dumpOf(m_modules.value(kWorldEnglish).name()))))
                         verses.append(BibleVerse{v.key, v.rendered.plain, v.rendered.title});
                     return writeBible(verses, QStringLiteral("World English Bible"),
                                       absolute(QStringLiteral("bibles/EnglishWEBBible.xml")), summary, error);
                 }});

    list.append({QStringLiteral("dict/strongs.db"), {kKingJames, kStrongsGreek, kStrongsHebrew},
                 [this](const ModuleDumper& dumps, QString* summary, QString* error) {
                     renderKingJames(dumps);
                     QList<LexiconEntry> lexicon;
                     // The letter is the prefix passed to parseLexiconEntry; the Greek part is
                     // appended before the Hebrew part.
                     const std::pair<QChar, QString> languages[] = {{u'G', kStrongsGreek}, {u'H', kStrongsHebrew}};
                     for (const auto& [prefix, module] : languages) {
                         QList<LexiconEntry> part;
                         for (const ImpEntry& e : parseImp(dumps.dumpOf(m_modules.value(module).name()))) {
                             LexiconEntry entry = parseLexiconEntry(prefix, e.key, e.body);
                             // Entries for which no number was parsed are dropped.
                             if (!entry.number.isEmpty())
                                 part.append(std::move(entry));
                         }
                         // By number, whatever order the module keeps its keys in.
                         std::stable_sort(part.begin(), part.end(), [](const LexiconEntry& a, const LexiconEntry& b) {
                             // Compares the number after its letter as an integer. For example, G3
                             // and G26 compare as 3 and 26, so G3 comes first, whereas string
                             // order would put G26 first. Stable sorting keeps entries with equal
                             // numbers in module order, and a number with no digits reads as 0 and
                             // sorts first.
                             return a.number.mid(1).toInt() < b.number.mid(1).toInt();
                         });
                         lexicon += part;
                     }
                     // Counts the Strongs references over all King James verses; these are
                     // reported as concordance rows.
                     qsizetype places = 0;
                     for (const TaggedVerse& v : m_kingJamesTagged)
                         places += v.strongs.size();
                     *summary = QStringLiteral("%1 lexicon entries, %2 concordance rows").arg(lexicon.size()).arg(places);
                     const QString path = absolute(QStringLiteral("dict/strongs.db"));
                     // Leftover .part files from an interrupted run are cleared before the writer
                     // starts.
                     removeStaleParts(path);
                     return StrongsDatabaseWriter::write(path, lexicon, m_kingJamesTagged, error);
                 }});

    list.append({QStringLiteral("dict/av1769s.db"), {kKingJames},
                 [this](const ModuleDumper& dumps, QString* summary, QString* error) {
                     renderKingJames(dumps);
                     *summary = QStringLiteral("%1 verses").arg(m_kingJamesTagged.size());
                     const QString path = absolute(QStringLiteral("dict/av1769s.db"));
                     removeStaleParts(path);
                     return TaggedBibleWriter::write(path, m_kingJamesTagged, error);
                 }});

    // The dictionary list shows a file under its name up to the first dot.
    list.append({QStringLiteral("dict/Nave's Topical Bible.xml"), {kNave},
                 [this](const ModuleDumper& dumps, QString* summary, QString* error) {
                     QList<DictionaryEntry> entries;
                     for (const ImpEntry& e : parseImp(dumps.dumpOf(m_modules.value(kNave).name()))) {
                         const QString text = DictionaryWriter::topicText(e.body);
                         // The key is trimmed both for the check and for storage; entries with a
                         // blank key or no topic text are skipped.
                         if (!e.key.trimmed().isEmpty() && !text.isEmpty())
                             entries.append(DictionaryEntry{e.key.trimmed(), text});
                     }
                     if (entries.isEmpty()) {
                         *error = QStringLiteral("the module holds no entries");
                         return false;
                     }
                     *summary = QStringLiteral("%1 topics").arg(entries.size());
                     return OutputFile::writeAtomically(absolute(QStringLiteral("dict/Nave's Topical Bible.xml")),
                                                        DictionaryWriter::build(entries, QStringLiteral("Nave's Topical Bible")),
                                                        error);
                 }});

    // The commentary list shows "matthew-henry-concise" as "Matthew Henry Concise".
    list.append({QStringLiteral("dict/commentaries/matthew-henry-concise.json"), {kHenryConcise},
                 [this](const ModuleDumper& dumps, QString* summary, QString* error) {
                     const QList<ImpEntry> entries = parseImp(dumps.dumpOf(m_modules.value(kHenryConcise).name()));
                     const QByteArray json = CommentaryWriter::build(entries, QStringLiteral("Matthew Henry's Concise Commentary"));
                     *summary = QStringLiteral("%1 entries").arg(entries.size());
                     return OutputFile::writeAtomically(absolute(QStringLiteral("dict/commentaries/matthew-henry-concise.json")),
                                                        json, error);
                 }});
    return list;
}

int ResourceConverter::run()
{
    QElapsedTimer total;
    total.start();
    bool failed = false;

    const QList<Output> all = outputs();
    QList<Output> toBuild;
    QList<SwordModule> toDump;
    QSet<QString> dumpNames;

    for (const Output& output : all) {
        QStringList sources;
        QStringList missing;
        // Each module is located at most once per run, even when several outputs share it, because
        // the result is cached in m_modules whether it is valid or not.
        for (const QString& name : output.modules) {
            if (!m_modules.contains(name))
                m_modules.insert(name, SwordModule::locate(m_options.libraryRoot, name));
            const SwordModule& module = m_modules[name];
            if (!module.isValid())
                missing.append(QStringLiteral("%1 (Debian package %2)").arg(name, packageOf(name)));
            else
                sources += module.sourceFiles();
        }
        // A skipped output does not set failed, so run() can still return 0 while files are
        // missing.
        if (!missing.isEmpty()) {
            complain(QStringLiteral("skipping %1: not installed in %2: SWORD module %3")
                         .arg(output.path, m_options.libraryRoot, missing.join(QStringLiteral(", "))));
            continue;
        }
        // The converter binary counts as a source, so a newer converter makes every output out of
        // date.
        if (!m_options.converterBinary.isEmpty())
            sources.append(m_options.converterBinary);
        if (!m_options.force && !OutputFile::needsRebuild(absolute(output.path), sources)) {
            say(QStringLiteral("%1 is up to date").arg(output.path));
            continue;
        }
        toBuild.append(output);
        // dumpNames keeps each module to a single dump, even when several outputs need it.
        for (const QString& name : output.modules) {
            if (!dumpNames.contains(name)) {
                dumpNames.insert(name);
                toDump.append(m_modules.value(name));
            }
        }
    }
    // When nothing needs building, the exporter is not run at all.
    if (toBuild.isEmpty())
        return 0;

    ModuleDumper dumper(m_options.dumpProgram);
    // The overall result is not used; errors are checked per output below, so one unreadable
    // module blocks only the outputs that need it.
    dumper.dumpAll(toDump);

    for (const Output& output : toBuild) {
        QStringList unreadable;
        for (const QString& name : output.modules) {
            // Dumps and errors are keyed by the located module's name(), so the lookup goes
            // through m_modules.
            const QString error = dumper.errorOf(m_modules.value(name).name());
            if (!error.isEmpty())
                unreadable.append(error);
        }
        if (!unreadable.isEmpty()) {
            complain(QStringLiteral("cannot build %1: %2").arg(output.path, unreadable.join(QStringLiteral("; "))));
            failed = true;
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        QString summary;
        QString error;
        if (!output.build(dumper, &summary, &error)) {
            complain(QStringLiteral("cannot build %1: %2").arg(output.path, error));
            failed = true;
            continue;
        }
        // Elapsed milliseconds are shown in seconds with one decimal, for example 2345 becomes
        // 2.3.
        say(QStringLiteral("wrote %1 (%2) in %3 s").arg(output.path, summary).arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    }
    say(QStringLiteral("done in %1 s").arg(total.elapsed() / 1000.0, 0, 'f', 1));
    return failed ? 1 : 0;
}
