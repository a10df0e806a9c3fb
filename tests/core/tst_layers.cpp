/*
 * Checks the program's architecture by reading its source text rather than compiling it. Each rule
 * is checked by a helper that scans folders with regular expressions and returns offending lines
 * or keys. The rules are: includes only point down the layer list; planning prints go through one
 * file; settings and message boxes are each built in one place; record stores write only through
 * their writer; and every path by which markup reaches a text view is listed as outside or own.
 * Each test slot runs its helper on the real tree under QLY_SOURCE_DIR and expects nothing. Most
 * slots then plant a small tree under TestEnv::workDir() and compare the exact findings, so a
 * check that silently finds nothing cannot pass.
 */
#include "sourcelines.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>

// The folders stand in layers: each may include itself and the folders
// before it in this list, never one after it. A lower part that needs a
// higher one is handed what it needs by the owner above.
namespace {

// A folder's index in this list is its rank. kLayers.indexOf gives -1 for any folder not listed,
// so includes into Qt, std or unknown folders never outrank a layer.
const QStringList kLayers = {QStringLiteral("platform"),  QStringLiteral("core"),
                             QStringLiteral("sync"),      QStringLiteral("scripture"),
                             QStringLiteral("sermon"),    QStringLiteral("planning"),
                             QStringLiteral("ai"),        QStringLiteral("app")};

// The layer folder an include line points into, or an empty string when it
// points at none of ours. Quoted paths that start with "." are read against
// the including file's folder, as the compiler reads them first; any other
// path, quoted or in angle brackets, names its folder first, as the include
// path does.
QString includedFolder(const QString& line, const QString& fileFolder, const QString& sourceRoot)
{
    // Group 1 is the opening delimiter and group 2 the path. Spaces are allowed around '#', so "#
    // include" is read too. A line with text before the '#', such as a comment, does not match.
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"));
    // Only the first include on the line is read; a line that is not an include gives an empty
    // string.
    const QRegularExpressionMatch m = include.match(line);
    if (!m.hasMatch())
        return {};
    // Trimming keeps a path written as "< core/x.h >" from starting with a space and hiding its
    // folder.
    QString path = m.captured(2).trimmed();
    // Only quoted paths starting with '.' are resolved. A quoted "core/b.h" is taken from the
    // root, like an angle-bracket path.
    if (m.captured(1) == QLatin1String("\"") && path.startsWith(QLatin1Char('.'))) {
        // Example: from sync/inner, "./../../planning/e.h" cleans to <root>/planning/e.h, whose
        // path relative to the root is "planning/e.h". From the same folder,
        // "../../../outside/f.h" lands above the root and starts with "..".
        path = QDir(sourceRoot)
                   .relativeFilePath(QDir::cleanPath(fileFolder + QLatin1Char('/') + path));
        // A path above the root cannot be in any layer, so it is dropped before its first segment
        // could be mistaken for a folder name.
        if (path.startsWith(QLatin1String("..")))
            return {}; // outside the source tree
    }
    // A path with no slash, such as "syncengine.h" or "QString", stays in its own folder or comes
    // from outside, so it gives an empty string. "QtCore/QObject" gives "QtCore", which kLayers
    // does not hold.
    const int slash = path.indexOf(QLatin1Char('/'));
    // slash > 0 also rejects a path that starts with '/', whose first segment would be empty.
    return slash > 0 ? path.left(slash) : QString();
}

// "file:line includes folder/name.h" for every include that points up.
QStringList upwardIncludes(const QString& sourceRoot)
{
    // Findings come in layer order, then in directory-iteration order, which is not fixed. The
    // tests sort before comparing.
    QStringList found;
    // Every file under a layer folder, in any depth of subfolder, takes that folder's rank as its
    // own.
    for (int layer = 0; layer < kLayers.size(); ++layer) {
        const QString folder = sourceRoot + QLatin1Char('/') + kLayers[layer];
        QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A file that cannot be opened is skipped without a finding.
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            // The folder must be absolute so that a relative include can be joined and cleaned
            // against it.
            const QString fileFolder = QFileInfo(path).absolutePath();
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++lineNumber;
                // Example: sync has index 2. An include of app (7) gives 7 > 2 and is reported;
                // core (1), sync itself (2) and non-layers (-1) are not.
                const int target = kLayers.indexOf(includedFolder(line, fileFolder, sourceRoot));
                if (target > layer)
                    found << QStringLiteral("%1:%2 includes %3")
                                 .arg(QDir(sourceRoot).relativeFilePath(path))
                                 .arg(lineNumber)
                                 .arg(line.trimmed());
            }
        }
    }
    return found;
}

// The folders of the program's own code (tests excluded).
const QStringList kCodeFolders =
    kLayers + QStringList{QStringLiteral("bench"), QStringLiteral("tools")};

// A planning page is laid out for print or PDF only by HtmlPrinting, which
// holds the print budget.
QStringList printsBesideTheGate(const QString& sourceRoot)
{
    // The first pattern catches any PDF writer. The second catches a named QTextDocument::print,
    // including taking its address. The third catches a member call through '.' or '->'.
    // "HtmlPrinting::print(" has '::' before print, and "printable()" has no '(' straight after
    // print, so neither matches.
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("\\bQPdfWriter\\b")),
        QRegularExpression(QStringLiteral("\\bQTextDocument\\s*::\\s*print\\b")),
        QRegularExpression(QStringLiteral("(\\.|->)\\s*print\\s*\\(")),
    };
    // Only the planning folder is scanned; the gate file is left out by its path relative to the
    // root. The planted test expects files in subfolders of planning to be found too.
    return linesMatching(sourceRoot, {QStringLiteral("planning")},
                         {QStringLiteral("planning/htmlprinting.cpp")}, patterns);
}

// A settings object is built only by SettingsStore: as a variable, a
// temporary, with new or by make_unique. References and pointers to one,
// and its enums, may be named anywhere.
QStringList settingsBesideTheStore(const QString& sourceRoot)
{
    // The patterns match a temporary or direct construction ("QSettings(" or "QSettings{"), and a
    // named object ("QSettings local(", "QSettings plain;", "QSettings braced{"). "QSettings&",
    // "QSettings*", "QSettings::" and "class QSettings;" match none, because each pattern needs
    // '(', '{' or whitespace plus a name right after the type.
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("\\bQSettings\\s*[({]")),
        QRegularExpression(QStringLiteral("\\bQSettings\\s+[A-Za-z_]\\w*\\s*[({;=,)]")),
        QRegularExpression(QStringLiteral("\\bnew\\s+QSettings\\b")),
        QRegularExpression(QStringLiteral("make_(unique|shared)\\s*<\\s*QSettings\\s*>")),
    };
    // Both files of the store are left out, so its own make_unique is not a finding. Every code
    // folder is scanned, bench and tools among them.
    return linesMatching(
        sourceRoot, kCodeFolders,
        {QStringLiteral("core/settingsstore.h"), QStringLiteral("core/settingsstore.cpp")},
        patterns);
}

// ---- Record stores
//
// The seven record stores reach their files through StoreFile alone: a store
// source (one naming a store's file, or built on the planning store's file)
// never writes a file itself. RecordMerge and the notes codec only turn bytes
// into bytes; the legacy folder's move runs before any store is built.

const QStringList kStoreFileNames = {
    QStringLiteral("calendar_events.json"), QStringLiteral("service_plans.json"),
    QStringLiteral("prayer_requests.json"), QStringLiteral("day_planner.json"),
    QStringLiteral("reading_plan_progress.json"), QStringLiteral("sermon_library.json"),
    QStringLiteral("user_notes.xml"),
};

// These files are left out even when they name a store's file. Paths are relative to the root and
// compared exactly.
const QStringList kNotStoreSources = {
    QStringLiteral("core/storefile.h"),      QStringLiteral("core/storefile.cpp"),
    QStringLiteral("core/recordmerge.h"),    QStringLiteral("core/recordmerge.cpp"),
    QStringLiteral("core/notescodec.h"),     QStringLiteral("core/notescodec.cpp"),
    QStringLiteral("core/apppaths_migration.cpp"),
};

// The store sources under `sourceRoot`: files of the store folders naming a
// store's file or building on the planning store's file.
QStringList storeSources(const QString& sourceRoot)
{
    // A file is a store source when any of the seven file names appears in its text. The match is
    // on plain text, so a name inside a comment or a longer string counts too.
    QStringList sources;
    const QDir root(sourceRoot);
    // Only these four layers are searched for store sources; a store file named in any other
    // folder is not checked.
    for (const QString& folder : {QStringLiteral("core"), QStringLiteral("scripture"),
                                  QStringLiteral("sermon"), QStringLiteral("planning")}) {
        QDirIterator it(sourceRoot + QLatin1Char('/') + folder,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (kNotStoreSources.contains(relative))
                continue;
            QFile file(path);
            // An unreadable file is not counted as a source; recordStoresWriteThroughOneWriter
            // would then miss it among its expected sources.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            const bool names = std::any_of(
                kStoreFileNames.cbegin(), kStoreFileNames.cend(),
                [&text](const QString& name) { return text.contains(name); });
            // The planning store's own files count by their path even if their text names no store
            // file. A file that calls into PlainingFile:: counts as a source because it builds on
            // that file.
            if (names || text.contains(QStringLiteral("PlanningFile::"))
                || relative.startsWith(QStringLiteral("planning/planningfile.")))
                sources.append(relative);
        }
    }
    // Sorting gives a fixed order; storeWritesBesideTheWriter reports in this order.
    sources.sort();
    return sources;
}

// Every line of a store source that writes, moves or opens a file for
// writing by itself.
QStringList storeWritesBesideTheWriter(const QString& sourceRoot)
{
    // Each pattern is one way of writing: the whole-file helper, a save file, an open mode that
    // writes, a raw C or POSIX open, or a rename, copy or remove. Opening with ReadOnly matches
    // none of them.
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("\\bWholeFile::write\\b")),
        QRegularExpression(QStringLiteral("\\bQSaveFile\\b")),
        QRegularExpression(QStringLiteral("QIODevice::(WriteOnly|ReadWrite|Append)")),
        QRegularExpression(QStringLiteral("\\bofstream\\b|\\bfopen\\s*\\(|::open\\s*\\(")),
        QRegularExpression(QStringLiteral("\\bQFile::(rename|copy|remove)\\s*\\(|::rename\\s*\\(")),
    };
    QStringList found;
    const QStringList sources = storeSources(sourceRoot);
    for (const QString& source : sources) {
        // Drops the file name: "scripture/planted.cpp" gives "scripture", and
        // "planning/inner/x.cpp" gives "planning/inner".
        const QString folder = source.section(QLatin1Char('/'), 0, -2);
        // The folder is walked with its subfolders, so everything there except this source goes on
        // the leave-out list.
        QStringList others;
        // linesMatching walks folders: every other file of the folder is
        // left out.
        QDirIterator it(sourceRoot + QLatin1Char('/') + folder,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(sourceRoot).relativeFilePath(it.next());
            if (relative != source)
                others.append(relative);
        }
        // One pass per source, each seeing only that file. Two sources in one folder are therefore
        // scanned in two separate passes. A file naming no store, such as planted
        // planning/other.cpp, is never scanned.
        found += linesMatching(sourceRoot, {folder}, others, patterns);
    }
    return found;
}

// ---- Outside markup and readable ink
//
// Every place where markup can reach a text view: a call of the HTML gate
// outside core/, an override of insertFromMimeData, a QTextEdit or
// QTextBrowser (or a class made from one) made or subclassed without
// setAcceptRichText(false). Each is named "path: what" and stands in one of
// the two lists below.

struct MarkupSite {
    // Has the form "path: what", with the path relative to the root. It must equal a key of
    // kPassesSurface or kOwnMarkup word for word.
    QString key;
    // Only gate-call sites set this. Class, construction and override sites are built from their
    // key alone and keep both flags false.
    bool gateCall = false;  // a BoundedHtml call
    // Set when the call's argument text contains "OwnMarkup" anywhere, even in a nested call.
    bool ownMarkup = false; // a gate call stating BoundedHtml::OwnMarkup
};

// Outside text: it passes ReadableInk with the surface it is shown on.
const QMap<QString, QString> kPassesSurface = {
    {QStringLiteral("sermon/manuscriptedit.h: insertFromMimeData"),
     QStringLiteral("pastes and drops not marked as the program's own copies")},
    {QStringLiteral("sermon/manuscriptedit.h: class ManuscriptEdit"),
     QStringLiteral("opened .html, pastes, drops and AI replies")},
    {QStringLiteral("sermon/sermonbuilder.cpp: new ManuscriptEdit m_manuscriptEdit"),
     QStringLiteral("opened .html, its sync reload and AI replies")},
    {QStringLiteral("scripture/documentreader.cpp: new OfflineTextBrowser m_textView"),
     QStringLiteral("EPUB pages, on the reader's page")},
    {QStringLiteral("scripture/commentarypanel.cpp: new OfflineTextBrowser m_view"),
     QStringLiteral("a module's own markup, on the study page")},
    {QStringLiteral("scripture/commentarypanel.cpp: BoundedHtml::show #1"),
     QStringLiteral("a module's own markup, on the study page")},
    {QStringLiteral("scripture/documentreader.cpp: BoundedHtml::setContent #2"),
     QStringLiteral("EPUB pages, on the reader's page")},
    {QStringLiteral("sermon/manuscriptedit.cpp: BoundedHtml::fragment #1"),
     QStringLiteral("every arrival in the manuscript, with its caller's origin: the page's "
                    "surface for pastes, drops, opened .html and AI replies")},
    {QStringLiteral("sermon/manuscriptedit.cpp: BoundedHtml::setContentInPlace #1"),
     QStringLiteral("a sermon the program wrote, built in place of the manuscript, with the "
                    "origin its caller gave when it was measured")},
    {QStringLiteral("sermon/manuscriptedit.cpp: BoundedHtml::insert #1"),
     QStringLiteral("a sermon the program wrote, put in at a cursor, with the origin its "
                    "caller gave when it was measured")},
};

// The program's markup with outside text escaped, formatted resource text
// kept as it is (Bible verses), or plain text only.
const QMap<QString, QString> kOwnMarkup = {
    {QStringLiteral("scripture/offlinetextbrowser.h: class OfflineTextBrowser"),
     QStringLiteral("a base class: each view made from it is listed itself")},
    {QStringLiteral("scripture/biblereader_chapterview.h: class ChapterView"),
     QStringLiteral("Bible verses, formatted resource text")},
    {QStringLiteral("scripture/biblereader.cpp: new ChapterView m_chapterView"),
     QStringLiteral("Bible verses, formatted resource text")},
    {QStringLiteral("scripture/wholetextedit.h: class WholeTextEdit"),
     QStringLiteral("plain text only: every one made sets setAcceptRichText(false)")},
    {QStringLiteral("scripture/wholetextedit.h: insertFromMimeData"),
     QStringLiteral("plain text only")},
    {QStringLiteral("sermon/sermonprep.cpp: insertFromMimeData"),
     QStringLiteral("plain text only: the sheet's areas refuse rich text")},
    {QStringLiteral("ai/chatbrowser.h: class ChatBrowser"),
     QStringLiteral("the chat's own markup, replies escaped")},
    {QStringLiteral("ai/aihelper.cpp: new ChatBrowser m_chatView"),
     QStringLiteral("the chat's own markup, replies escaped")},
    {QStringLiteral("app/helpwindow.cpp: new QTextBrowser m_page"),
     QStringLiteral("the program's own help pages")},
    {QStringLiteral("scripture/wordstudypanel.cpp: new OfflineTextBrowser m_verseView"),
     QStringLiteral("Bible verses, formatted resource text")},
    {QStringLiteral("scripture/wordstudypanel.cpp: new OfflineTextBrowser m_lexiconView"),
     QStringLiteral("lexicon entries escaped into the program's markup")},
    {QStringLiteral("scripture/dictionarypanel.cpp: new OfflineTextBrowser view"),
     QStringLiteral("definitions escaped into the program's markup")},
    {QStringLiteral("app/helpwindow.cpp: BoundedHtml::show #1"),
     QStringLiteral("the program's own help pages")},
    {QStringLiteral("ai/aihelper.cpp: BoundedHtml::insert #1"),
     QStringLiteral("the chat's own markup, replies escaped")},
    {QStringLiteral("planning/htmlprinting.cpp: BoundedHtml::setContent #1"),
     QStringLiteral("planning prints: the program's markup, fields escaped")},
    {QStringLiteral("scripture/wordstudypanel.cpp: BoundedHtml::show #1"),
     QStringLiteral("Bible verses and lexicon entries escaped into the program's markup")},
    {QStringLiteral("scripture/dictionarypanel.cpp: BoundedHtml::show #1"),
     QStringLiteral("definitions escaped into the program's markup")},
    {QStringLiteral("scripture/biblereader_render.cpp: BoundedHtml::show #1"),
     QStringLiteral("Bible verses, formatted resource text")},
    {QStringLiteral("scripture/documentreader.cpp: BoundedHtml::show #1"),
     QStringLiteral("the reader's own pages: loading, errors and names escaped")},
    {QStringLiteral("scripture/documentreader.cpp: BoundedHtml::setContent #1"),
     QStringLiteral("a PDF's text escaped into the program's markup")},
};

// Gives an empty string for a missing or unreadable file. Joining a header and source is then safe
// when one of them does not exist.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The argument text of a call whose "(" stands at `open`.
QString callArguments(const QString& text, qsizetype open)
{
    // Counts brackets from the '(' at `open` and returns the text through its matching ')', both
    // brackets included. Example: "(escaped(x), surface())" goes 1, 2, 1, 2, 1, 0 and returns the
    // whole text. The scan runs over the whole file, so arguments may span lines. Brackets inside
    // strings or comments are counted too.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('('))
            ++depth;
        else if (text[i] == QLatin1Char(')') && --depth == 0)
            return text.mid(open, i - open + 1);
    }
    // With no matching ')', the rest of the file is returned, so a later OwnMarkup could still be
    // found.
    return text.mid(open);
}

// Sites come in file-path order, as the QMap is sorted by path. Within a file they come as
// subclass sites, then constructions, then the override, then gate calls. The keys, not the order,
// are what markupProblems compares.
QList<MarkupSite> markupSites(const QString& sourceRoot)
{
    // Keyed by path relative to the root, so a file's header or source can be looked up by stem
    // below.
    QMap<QString, QString> files; // relative path -> text
    for (const QString& layer : kLayers) {
        QDirIterator it(sourceRoot + QLatin1Char('/') + layer,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(sourceRoot).relativeFilePath(path), readAll(path));
        }
    }

    // The text views and every class made from one, however deep.
    static const QRegularExpression subclass(
        QStringLiteral("class\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+(\\w+)"));
    // Repeated passes until none adds a class. A chain such as ChapterView from OfflineTextBrowser
    // from QTextBrowser is found whatever order the files come in. The set only grows and the
    // files are finite, so the loop ends. Only the first base after "public" is read.
    QSet<QString> views = {QStringLiteral("QTextEdit"), QStringLiteral("QTextBrowser")};
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& text : std::as_const(files)) {
            for (auto m = subclass.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                if (views.contains(match.captured(2)) && !views.contains(match.captured(1))) {
                    views.insert(match.captured(1));
                    grew = true;
                }
            }
        }
    }

    // Group 1 is the assigned name with any member path ("m_d.view", "this->x"), and group 2 is
    // the class after new. A construction not assigned with '=' is not caught.
    static const QRegularExpression made(
        QStringLiteral("([\\w.>-]*\\w)\\s*=\\s*new\\s+(\\w+)\\s*\\("));
    // Tested once per file with match, so a file has at most one override site whatever the number
    // of overrides.
    static const QRegularExpression override(
        QStringLiteral("insertFromMimeData\\s*\\([^)]*\\)\\s*(?:const\\s*)?override"));
    // Calls of the gate's functions (lower case); its types, Origin among
    // them, name no call.
    static const QRegularExpression gate(QStringLiteral("BoundedHtml::([a-z]\\w*)\\s*\\("));
    // Each file is checked for all four kinds of site; only gate calls are skipped in core below.
    QList<MarkupSite> sites;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString& path = file.key();
        const QString& text = file.value();
        // A path with no '.' gives lastIndexOf -1, so left(-1) keeps the whole path as the stem.
        const QString stem = path.left(path.lastIndexOf(QLatin1Char('.')));
        // A subclass counts as plain only when "setAcceptRichText(false)" appears in its header or
        // source, as PlainEdit does through plainedit.cpp. The text is matched exactly, with no
        // spaces.
        const QString pair =
            files.value(stem + QStringLiteral(".h")) + files.value(stem + QStringLiteral(".cpp"));
        for (auto m = subclass.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            // A class is a site when its base is a view or any class made from one, as found
            // above.
            if (views.contains(match.captured(2))
                && !pair.contains(QLatin1String("setAcceptRichText(false)")))
                sites.append({path + QStringLiteral(": class ") + match.captured(1)});
        }
        for (auto m = made.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            if (!views.contains(match.captured(2)))
                continue;
            // Example: "m_d.view" becomes "view". When there is no '.' or '>', lastIndexOf gives
            // -1 and mid(0) keeps the whole name.
            QString variable = match.captured(1);
            variable = variable.mid(variable.lastIndexOf(QRegularExpression("[.>]")) + 1);
            // Only this file is searched, and only for "name->setAcceptRichText(false)" spelled
            // exactly. A call made through '.' or written in the header leaves the site in place.
            if (text.contains(variable + QStringLiteral("->setAcceptRichText(false)")))
                continue;
            sites.append({path + QStringLiteral(": new ") + match.captured(2) + QLatin1Char(' ')
                          + variable});
        }
        if (override.match(text).hasMatch())
            sites.append({path + QStringLiteral(": insertFromMimeData")});
        // The gate's own files are not checked for calls. Class, construction and override sites
        // in core were still taken above.
        if (path.startsWith(QLatin1String("core/")))
            continue;
        QMap<QString, int> calls;
        for (auto m = gate.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const QString name = match.captured(1);
            // These read or hold a document already built: no markup.
            if (name == QLatin1String("holdLengths") || name == QLatin1String("spentTotal"))
                continue;
            // Calls are numbered per function name in text order, so "#1" is the first call of
            // that name in the file. A new call placed earlier renumbers the later ones, and the
            // lists' keys must then follow.
            const int n = ++calls[name];
            MarkupSite site{path + QStringLiteral(": BoundedHtml::") + name + QStringLiteral(" #")
                                + QString::number(n),
                            true};
            // capturedEnd() is just past the '(' that ends the pattern, so one back is that '('
            // itself.
            site.ownMarkup =
                callArguments(text, match.capturedEnd() - 1).contains(QLatin1String("OwnMarkup"));
            sites.append(site);
        }
    }
    return sites;
}

// What is wrong with the sites against the two lists; empty when nothing.
// `sourceRoot` is read for the files of the outside sites: each names the
// readable-ink pass, in itself or its header or source beside it.
QStringList markupProblems(const QList<MarkupSite>& sites, const QMap<QString, QString>& surface,
                           const QMap<QString, QString>& own, const QString& sourceRoot)
{
    // Findings from the site pass come first, then stale entries, then empty reasons. The tests
    // sort before comparing.
    QStringList problems;
    QSet<QString> found;
    for (const MarkupSite& site : sites) {
        found.insert(site.key);
        // Being in the surface list is what makes a site outside; being in neither list stops the
        // other checks for that site.
        const bool outside = surface.contains(site.key);
        if (!outside && !own.contains(site.key)) {
            problems << site.key + QStringLiteral(": in neither list");
            continue;
        }
        // A key in both lists is reported, and the checks below then run with it read as outside.
        if (outside && own.contains(site.key))
            problems << site.key + QStringLiteral(": in both lists");
        // A gate call carrying outside text must pass a surface; stating OwnMarkup skips that.
        if (site.gateCall && outside && site.ownMarkup)
            problems << site.key + QStringLiteral(": outside text passes OwnMarkup");
        // Only gate calls are held to stating OwnMarkup. Own-listed views and overrides have
        // nothing to state.
        if (site.gateCall && !outside && !site.ownMarkup)
            problems << site.key + QStringLiteral(": listed as OwnMarkup but does not state it");
        if (outside && !site.gateCall) {
            // The path is the key up to its first ':'. "app/views.cpp: new QTextEdit m_rich" gives
            // "app/views.cpp".
            const QString path = site.key.left(site.key.indexOf(QLatin1Char(':')));
            const QString stem = path.left(path.lastIndexOf(QLatin1Char('.')));
            // Both stems are read even if one file is missing; readAll gives empty text for it. In
            // the planted tree, views.h does not exist and views.cpp has neither text, so m_rich
            // is reported.
            const QString pair = readAll(sourceRoot + QLatin1Char('/') + stem + ".h")
                + readAll(sourceRoot + QLatin1Char('/') + stem + ".cpp");
            // It reaches the pass through the gate (a call handing on a
            // surface), or calls it itself.
            if (!pair.contains(QLatin1String("ReadableInk::adapt"))
                && !pair.contains(QLatin1String("BoundedHtml::")))
                problems << site.key + QStringLiteral(": outside text never meets ReadableInk");
        }
    }
    // A key with no site found is stale: the site was renamed, moved or renumbered since it was
    // listed.
    for (const QString& key : surface.keys() + own.keys()) {
        if (!found.contains(key))
            problems << key + QStringLiteral(": listed but no longer found");
    }
    // Only own entries need a reason text; one finding per empty or blank reason, naming no key.
    for (const auto& reason : own)
        if (reason.trimmed().isEmpty())
            problems << QStringLiteral("an OwnMarkup entry without its reason");
    return problems;
}

// "file:line: text" for every message box built outside the prompts' own
// file: a variable, a temporary, a `new`, or Qt's static boxes. The box's
// button, role and icon enums may be named anywhere.
QStringList messageBoxesBuilt(const QString& sourceRoot)
{
    // The alternatives, in order, are: a new; a temporary or direct construction; a named object,
    // or a pointer or reference to one, as "QMessageBox* held = nullptr" is; and the static boxes,
    // allowing a space before '('. Enum uses such as "QMessageBox::Yes" have "::" after the type
    // and match none of them.
    static const QRegularExpression built(QStringLiteral(
        "\\bnew\\s+QMessageBox\\b"
        "|\\bQMessageBox\\s*[({]"
        "|\\bQMessageBox\\s*[*&]?\\s*[A-Za-z_]\\w*\\s*[({;=]"
        "|\\bQMessageBox\\s*::\\s*(information|warning|critical|question|about|aboutQt)\\s*\\("));
    // Only the layers are scanned, not bench or tools; the one file left out is the prompts' own.
    return linesMatching(sourceRoot, kLayers, {QStringLiteral("core/prompts.cpp")}, {built});
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs initTestCase once before any other slot.
    void initTestCase() { TestEnv::prepare(); }

    // A scan of a missing folder iterates nothing, so a renamed layer would let every check pass
    // quietly; this slot fails first instead.
    void everyFolderIsThere()
    {
        for (const QString& layer : kLayers)
            QVERIFY2(QDir(QStringLiteral(QLY_SOURCE_DIR "/") + layer).exists(), qPrintable(layer));
    }

    void includesPointDown()
    {
        const QStringList up = upwardIncludes(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(up.isEmpty(), qPrintable(QStringLiteral("Includes that point up:\n")
                                          + up.join(QLatin1Char('\n'))));
    }

    void theCheckFindsAnUpwardInclude()
    {
        // A tree of our own: includes up in every spelling the compiler
        // accepts, and includes down or sideways that must pass.
        const QString root = TestEnv::workDir() + QStringLiteral("/tree");
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/sync/a.cpp"),
                                   "#include \"core/b.h\"\n"
                                   "#include \"app/mainwindow.h\"\n"
                                   "#include <app/settingstab.h>\n"
                                   "#include \"../ai/aihelper.h\"\n"
                                   "#include <core/palette.h>\n"
                                   "#include \"../core/apppaths.h\"\n"
                                   "#include \"syncengine.h\"\n"
                                   "#include <QString>\n"
                                   "#include <QtCore/QObject>\n"));
        // "../d.h" resolves to sync/d.h, the same layer. The planning include, written with a
        // space after '#' and a "./" prefix, points up. The third path leaves the root and is
        // dropped.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/sync/inner/c.h"),
                                   "#include \"../d.h\"\n"
                                   "# include \"./../../planning/e.h\"\n"
                                   "#include \"../../../outside/f.h\"\n"));
        QStringList found = upwardIncludes(root);
        // Sorted because directory-iteration order is not fixed.
        found.sort();
        QCOMPARE(found,
                 (QStringList{
                     QStringLiteral("sync/a.cpp:2 includes #include \"app/mainwindow.h\""),
                     QStringLiteral("sync/a.cpp:3 includes #include <app/settingstab.h>"),
                     QStringLiteral("sync/a.cpp:4 includes #include \"../ai/aihelper.h\""),
                     QStringLiteral("sync/inner/c.h:2 includes # include \"./../../planning/e.h\""),
                 }));
    }

    void planningPrintsHaveOneGate()
    {
        const QStringList found = printsBesideTheGate(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Prints beside HtmlPrinting:\n")
                            + found.join(QLatin1Char('\n'))));

        // Planted: each way past the gate is found; the gate itself, a call
        // of it and a QPrinter set up for it are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/prints");
        // The gate file is left out by its path, so its own writer and print are not reported.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/htmlprinting.cpp"),
                                   "QPdfWriter writer(&out);\ndocument.print(&writer);\n"));
        // None of these lines match: a QPrinter set-up, a call of the gate through '::', a
        // comment, and "printable()", where print is followed by "able".
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/fine.cpp"),
                                   "QPrinter printer(QPrinter::HighResolution);\n"
                                   "HtmlPrinting::print(html, font, &printer, &error);\n"
                                   "// a comment may name document.print(&printer)\n"
                                   "const QString printed = fields.printable();\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/inner/planted.cpp"),
                                   "    QPdfWriter pdf(path);\n"
                                   "    doc.print(&printer);\n"
                                   "    doc->print(printer);\n"
                                   "    void (QTextDocument::*p)(QPagedPaintDevice*) const = "
                                   "&QTextDocument::print;\n"));
        // The expected lines show leading spaces trimmed, so indented code is reported by its text
        // alone.
        QStringList planted = printsBesideTheGate(root);
        planted.sort();
        QCOMPARE(planted,
                 (QStringList{
                     QStringLiteral("planning/inner/planted.cpp:1: QPdfWriter pdf(path);"),
                     QStringLiteral("planning/inner/planted.cpp:2: doc.print(&printer);"),
                     QStringLiteral("planning/inner/planted.cpp:3: doc->print(printer);"),
                     QStringLiteral("planning/inner/planted.cpp:4: void (QTextDocument::*p)"
                                    "(QPagedPaintDevice*) const = &QTextDocument::print;"),
                 }));
    }

    void settingsHaveOneWriter()
    {
        const QStringList found = settingsBesideTheStore(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Settings built beside SettingsStore:\n")
                            + found.join(QLatin1Char('\n'))));

        // Planted: every way of building one is found, in any code folder;
        // parameters, pointers, enums and the store itself are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/settings");
        // The store's own make_unique must pass because settingsstore.cpp is on the leave-out
        // list.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/settingsstore.cpp"),
                                   "m_settings = std::make_unique<QSettings>(path, "
                                   "QSettings::IniFormat);\n"));
        // Each line is a legal use that builds nothing: an include, a forward declaration,
        // references, a pointer, an enum, a comment and a different class whose name starts the
        // same.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/fine.cpp"),
                                   "#include <QSettings>\n"
                                   "class QSettings;\n"
                                   "void write(QSettings& synced, QSettings& local) const;\n"
                                   "for (QSettings* written : {&a, &b}) {\n"
                                   "if (s.status() != QSettings::NoError)\n"
                                   "// QSettings writes on release\n"
                                   "SettingsStore local = SettingsStore::local();\n"));
        // Three ways of building one in app: a named object, a temporary and a new.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/a.cpp"),
                                   "QSettings local(AppPaths::localSettingsFile(), "
                                   "QSettings::IniFormat);\n"
                                   "return QSettings(path, QSettings::IniFormat).value(key);\n"
                                   "auto* s = new QSettings(path, QSettings::IniFormat);\n"));
        // bench is scanned too: a default-built object with no arguments, a make_unique and a
        // braced object.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/bench/b.cpp"),
                                   "QSettings plain;\n"
                                   "auto s = std::make_unique<QSettings>(QString(), "
                                   "QSettings::IniFormat);\n"
                                   "QSettings braced{path, QSettings::IniFormat};\n"));
        QStringList planted = settingsBesideTheStore(root);
        planted.sort();
        QCOMPARE(
            planted,
            (QStringList{
                QStringLiteral("app/a.cpp:1: QSettings local(AppPaths::localSettingsFile(), "
                               "QSettings::IniFormat);"),
                QStringLiteral("app/a.cpp:2: return QSettings(path, "
                               "QSettings::IniFormat).value(key);"),
                QStringLiteral("app/a.cpp:3: auto* s = new QSettings(path, "
                               "QSettings::IniFormat);"),
                QStringLiteral("bench/b.cpp:1: QSettings plain;"),
                QStringLiteral("bench/b.cpp:2: auto s = std::make_unique<QSettings>(QString(), "
                               "QSettings::IniFormat);"),
                QStringLiteral("bench/b.cpp:3: QSettings braced{path, QSettings::IniFormat};"),
            }));
    }

    void recordStoresWriteThroughOneWriter()
    {
        const QString source = QStringLiteral(QLY_SOURCE_DIR);
        const QStringList sources = storeSources(source);
        // Checking these expected sources first makes sure the detection still finds the real
        // stores. Otherwise the write check below could pass because it scanned nothing.
        for (const QString& expected :
             {QStringLiteral("planning/eventmanager.cpp"), QStringLiteral("planning/caremanager.cpp"),
              QStringLiteral("planning/serviceplanmanager.cpp"),
              QStringLiteral("planning/dayplannermanager.cpp"),
              QStringLiteral("planning/readingplanmanager.cpp"),
              QStringLiteral("planning/planningfile.cpp"), QStringLiteral("sermon/sermonlibrary.cpp"),
              QStringLiteral("scripture/notemanager.cpp")})
            QVERIFY2(sources.contains(expected), qPrintable(expected));
        const QStringList found = storeWritesBesideTheWriter(source);
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Store files written beside StoreFile:\n")
                            + found.join(QLatin1Char('\n'))));

        // Planted: a store naming its file that writes it itself is found;
        // one handing its records to StoreFile, and a file naming no store,
        // are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/stores");
        // Names a store file but writes only through its StoreFile member; the write named in a
        // comment is expected to pass.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/fine.cpp"),
                                   "const QString file = \"Calendar/day_planner.json\";\n"
                                   "m_file.changeRecords(m_days, change);\n"
                                   "// never WholeFile::write(path, bytes) here\n"));
        // Writes a file but names no store, so it is never a store source and is never scanned.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/other.cpp"),
                                   "WholeFile::write(path, bytes);\n"));
        // Names the notes file, so every line after the first is expected as a finding.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/scripture/planted.cpp"),
                                   "const QString file = \"Notes/user_notes.xml\";\n"
                                   "WholeFile::write(file, bytes, &error);\n"
                                   "QSaveFile out(file);\n"
                                   "if (f.open(QIODevice::WriteOnly)) {}\n"
                                   "QFile::rename(temporary, file);\n"));
        QStringList planted = storeWritesBesideTheWriter(root);
        planted.sort();
        QCOMPARE(planted,
                 (QStringList{
                     QStringLiteral("scripture/planted.cpp:2: WholeFile::write(file, bytes, &error);"),
                     QStringLiteral("scripture/planted.cpp:3: QSaveFile out(file);"),
                     QStringLiteral("scripture/planted.cpp:4: if (f.open(QIODevice::WriteOnly)) {}"),
                     QStringLiteral("scripture/planted.cpp:5: QFile::rename(temporary, file);"),
                 }));
    }

    void outsideMarkupPassesReadableInk()
    {
        // Both lists are checked against the real tree. The problems list names each site that
        // must be added, moved, renumbered or removed.
        const QString root = QStringLiteral(QLY_SOURCE_DIR);
        const QStringList problems =
            markupProblems(markupSites(root), kPassesSurface, kOwnMarkup, root);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A tree of our own: the check finds every kind of site, and each way a
    // site can be wrong.
    void theMarkupCheckFindsEverySite()
    {
        const QString root = TestEnv::workDir() + QStringLiteral("/markup");
        // Gate calls in core are skipped, so this line makes no site.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/boundedhtml.cpp"),
                                   "void f() { BoundedHtml::build(html, surface); }\n"));
        // Call #1 spreads its arguments over two lines. Call #3 passes outside text but states
        // OwnMarkup. Call #4 is listed as own but passes a surface.
        QVERIFY(TestEnv::writeFile(
            root + QStringLiteral("/scripture/pages.cpp"),
            "void a() { auto d = BoundedHtml::build(html,\n    Surface{page, ink}); }\n"
            "void b() { auto d = BoundedHtml::build(html, BoundedHtml::OwnMarkup); }\n"
            "void c() { auto d = BoundedHtml::build(bookHtml, BoundedHtml::OwnMarkup); }\n"
            "void d() { auto d = BoundedHtml::build(escaped(x), surface()); }\n"));
        // m_plain is plain by its exact "->setAcceptRichText(false)" call. m_rich and page are
        // sites. m_d.view is a site because Fancy comes from QTextBrowser, and its key uses only
        // "view".
        QVERIFY(TestEnv::writeFile(
            root + QStringLiteral("/app/views.cpp"),
            "W::W() {\n  m_plain = new QTextEdit(this);\n  m_plain->setAcceptRichText(false);\n"
            "  m_rich = new QTextEdit(this);\n  page = new QTextBrowser(this);\n"
            "  m_d.view = new Fancy(this);\n}\n"));
        QVERIFY(
            TestEnv::writeFile(root + QStringLiteral("/app/fancy.h"),
                               "class Fancy : public QTextBrowser {\n"
                               "  void insertFromMimeData(const QMimeData* s) override;\n};\n"));
        // PlainEdit is no site: its source beside the header turns rich text off.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/plainedit.h"),
                                   "class PlainEdit : public QTextEdit {};\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/plainedit.cpp"),
                                   "PlainEdit::PlainEdit() { setAcceptRichText(false); }\n"));

        const QList<MarkupSite> sites = markupSites(root);
        QStringList keys;
        for (const MarkupSite& site : sites)
            keys << site.key;
        keys.sort();
        QCOMPARE(keys,
                 (QStringList{
                     "app/fancy.h: class Fancy",
                     "app/fancy.h: insertFromMimeData",
                     "app/views.cpp: new Fancy view",
                     "app/views.cpp: new QTextBrowser page",
                     "app/views.cpp: new QTextEdit m_rich",
                     "scripture/pages.cpp: BoundedHtml::build #1",
                     "scripture/pages.cpp: BoundedHtml::build #2",
                     "scripture/pages.cpp: BoundedHtml::build #3",
                     "scripture/pages.cpp: BoundedHtml::build #4",
                 }));

        // #1 is right. #3 should be reported for stating OwnMarkup. m_rich has no gate call and no
        // ReadableInk in its files. gone.cpp exists only in the list.
        const QMap<QString, QString> surface = {
            {"scripture/pages.cpp: BoundedHtml::build #1", "a book"},
            {"scripture/pages.cpp: BoundedHtml::build #3", "a book, wrongly own"},
            {"app/views.cpp: new QTextEdit m_rich", "pastes, never inked"},
            {"app/gone.cpp: new QTextEdit m_old", "removed since"},
        };
        // #2 is right. #4 does not state OwnMarkup. The Fancy entries are right. The empty reason
        // for page is reported.
        const QMap<QString, QString> own = {
            {"scripture/pages.cpp: BoundedHtml::build #2", "escaped"},
            {"scripture/pages.cpp: BoundedHtml::build #4", "says own, passes a surface"},
            {"app/fancy.h: class Fancy", "help pages"},
            {"app/views.cpp: new Fancy view", "help pages"},
            {"app/views.cpp: new QTextBrowser page", ""},
        };
        QStringList problems = markupProblems(sites, surface, own, root);
        problems.sort();
        QCOMPARE(problems,
                 (QStringList{
                     "an OwnMarkup entry without its reason",
                     "app/fancy.h: insertFromMimeData: in neither list",
                     "app/gone.cpp: new QTextEdit m_old: listed but no longer found",
                     "app/views.cpp: new QTextEdit m_rich: outside text never meets ReadableInk",
                     "scripture/pages.cpp: BoundedHtml::build #3: outside text passes OwnMarkup",
                     "scripture/pages.cpp: BoundedHtml::build #4: listed as OwnMarkup but does "
                     "not state it",
                 }));
    }

    // Every message box is built by Prompts, which shows its text as plain
    // text unless the caller asks otherwise.
    void messageBoxesHaveOneDoor()
    {
        // The real tree must have no box built outside the prompts' file.
        const QStringList found = messageBoxesBuilt(QStringLiteral(QLY_SOURCE_DIR));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Message boxes built outside "
                                                            "core/prompts.cpp:\n")
                                             + found.join(QLatin1Char('\n'))));

        // A planted tree: each way of building a box is found; the enums,
        // a comment, an include and the door itself are not.
        const QString root = TestEnv::workDir() + QStringLiteral("/boxes");
        // The first six lines build a box in some way. The last four are enums, a comment and an
        // include, which must pass.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/a.cpp"),
                                   "QMessageBox box(QMessageBox::Warning, t, x);\n"
                                   "auto* b = new QMessageBox(this);\n"
                                   "QMessageBox::warning(this, t, x);\n"
                                   "QMessageBox::about (this, t, x);\n"
                                   "QMessageBox{}.exec();\n"
                                   "QMessageBox* held = nullptr;\n"
                                   "request.buttons = QMessageBox::Yes | QMessageBox::No;\n"
                                   "request.icon = QMessageBox::Information;\n"
                                   "// QMessageBox box(this) in a comment\n"
                                   "#include <QMessageBox>\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/prompts.cpp"),
                                   "QMessageBox box(r.icon, r.title, r.text);\n"));
        // Not sorted: only one file is reported, and its lines are expected in file order.
        QCOMPARE(messageBoxesBuilt(root),
                 (QStringList{
                     QStringLiteral("app/a.cpp:1: QMessageBox box(QMessageBox::Warning, t, x);"),
                     QStringLiteral("app/a.cpp:2: auto* b = new QMessageBox(this);"),
                     QStringLiteral("app/a.cpp:3: QMessageBox::warning(this, t, x);"),
                     QStringLiteral("app/a.cpp:4: QMessageBox::about (this, t, x);"),
                     QStringLiteral("app/a.cpp:5: QMessageBox{}.exec();"),
                     QStringLiteral("app/a.cpp:6: QMessageBox* held = nullptr;"),
                 }));
    }
};

// Runs the slots under a QCoreApplication with no GUI, which these text scans do not need.
QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
