/*
 * Keeps the catalogue of XML dictionaries. scanDictionaries records each file's display name and
 * path, getDictionary parses a file the first time it is asked for, and lookup returns the first
 * hit in catalogue name order. parse reads the whole file, then walks the "item" elements with a
 * stream reader, keying each entry by its id attribute or else its title, lower-cased. It hands
 * control to the event loop between entries, so m_parsing marks dictionaries under parse, and a
 * re-entrant lookup or rescan neither starts a second parse nor replaces the record being filled.
 */
#include "dictionarymanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// The window stays responsive while a large dictionary is parsed.
constexpr int kEntriesBetweenEvents = 100;

// Tries the folder as given (relative to the working folder), then the same path beside the
// executable. The folder above the executable is returned unchecked, so a folder found nowhere
// simply lists no files.
QString chooseFolder(const QString& folder)
{
    if (QFileInfo::exists(folder))
        return folder;
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString besideProgram = appDir + QLatin1Char('/') + folder;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return appDir + QStringLiteral("/../") + folder;
}

} // namespace

DictionaryManager* DictionaryManager::instance()
{
    // A function-local static, built on the first call and destroyed at exit.
    static DictionaryManager manager;
    return &manager;
}

QString DictionaryManager::displayNameFor(const QString& fileName)
{
    // baseName drops everything from the first dot, so "EASTON.v2.xml" gives "EASTON". The
    // substring tests are case-sensitive, so a base name "easton" keeps its own name.
    const QString base = QFileInfo(fileName).baseName();
    if (base.contains(QLatin1String("EASTON")))
        return QStringLiteral("Easton");
    if (base.contains(QLatin1String("TCT")))
        return QStringLiteral("Thompson Chain");
    return base;
}

void DictionaryManager::scanDictionaries(const QString& folder)
{
    const QString chosen = chooseFolder(folder);
    qDebug() << "Loading dictionaries from:" << QDir(chosen).absolutePath();

    const QFileInfoList files = QDir(chosen).entryInfoList({QStringLiteral("*.xml")},
                                                           QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        Dictionary dictionary;
        dictionary.name = displayNameFor(file.fileName());
        dictionary.path = file.absoluteFilePath();
        // A dictionary being parsed keeps its record; replacing it would pull
        // the entries out from under the parse.
        if (m_parsing.contains(dictionary.name))
            continue;
        // A later file with the same display name replaces the earlier record. A rescan also
        // resets loaded to false with no items, so the file is parsed again on its next use.
        m_dictionaries[dictionary.name] = dictionary;
    }
}

Dictionary* DictionaryManager::getDictionary(const QString& name)
{
    auto it = m_dictionaries.find(name);
    if (it == m_dictionaries.end())
        return nullptr;
    Dictionary& dictionary = it->second;
    // A name already in m_parsing is handed back unfinished and unloaded, never parsed a second
    // time from inside itself.
    if (!dictionary.loaded && !m_parsing.contains(name)) {
        m_parsing.insert(name);
        parse(dictionary);
        // parse may return without marking the dictionary loaded (a file that cannot be opened),
        // so the next request tries the file again.
        m_parsing.remove(name);
    }
    return &dictionary;
}

QString DictionaryManager::lookup(const QString& term)
{
    // Keys are stored lower-cased, so "Moses" and "MOSES" find the same entry, while " Moses" with
    // a space does not.
    const QString key = term.toLower();
    // Names first: a parse processes events, and nothing may change the
    // catalogue's order under an iterator.
    const QStringList names = dictionaryNames();
    for (const QString& name : names) {
        const Dictionary* dictionary = getDictionary(name);
        if (!dictionary)
            continue;
        const auto item = dictionary->items.constFind(key);
        if (item != dictionary->items.constEnd())
            return item->description;
    }
    return QString();
}

QStringList DictionaryManager::dictionaryNames() const
{
    QStringList names;
    for (const auto& entry : m_dictionaries)
        names.append(entry.first);
    return names;
}

void DictionaryManager::clear()
{
    m_dictionaries.clear();
}

void DictionaryManager::parse(Dictionary& dictionary)
{
    QFile file(dictionary.path);
    // An unreadable file stays unloaded and is tried again next time.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    dictionary.items.clear();

    QXmlStreamReader xml(data);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("item"))
            continue;

        QString key = xml.attributes().value(QLatin1String("id")).toString();
        QString description;
        // depth counts other child elements, so their end tags are not taken for the item's end;
        // an EndElement met at depth 0 closes the item.
        int depth = 0;  // elements open inside the item
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // The title is used only when the id attribute is empty. Several description
                // elements are joined, and text inside their child elements is included.
                if (key.isEmpty() && xml.name() == QLatin1String("title"))
                    key = xml.readElementText();  // a child element here is an XML error
                else if (xml.name() == QLatin1String("description"))
                    description += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth == 0)
                    break;  // the end of the item
                --depth;
            }
        }
        // An XML error inside an item drops that item and stops the parse. Entries already read
        // stay, and loaded is still set, so a broken file is not read again.
        if (xml.hasError())
            break;
        // An item with neither id nor title is skipped; a second item with the same lower-cased
        // key replaces the first.
        if (!key.isEmpty())
            dictionary.items.insert(key.toLower(), DictionaryItem{key, description.trimmed()});
        // Events are processed after the 100th, 200th and later entries, and also after every item
        // read while the count is still 0.
        if (dictionary.items.size() % kEntriesBetweenEvents == 0)
            QCoreApplication::processEvents();
    }

    // A file that simply stops early ends in PrematureEndOfDocumentError, which is not logged; any
    // other error is logged with its line and column.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        qDebug() << "Dictionary XML Error:" << xml.errorString() << "at line" << xml.lineNumber()
                 << "column" << xml.columnNumber() << "in" << dictionary.path;
    dictionary.loaded = true;
}
